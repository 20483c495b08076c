/*
 * Implements ChildProcess with fork, execve, pipes and poll. The constructor leaves the reading
 * ends in out_stream_ and err_stream_ and the child in pid_; ReadSome drains the pipes, and Reap
 * collects the status once. After status_ is set no signal is sent, because the system may give
 * the pid to another process.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/child_process.hpp"

extern char** environ;

namespace ruro::test_platform {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extra_env) {
  // Everything exec needs is built before fork: only async-signal-safe calls after it.
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);  // the first of a name wins
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes do
  // not carry the flag, so only those survive execve.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails, so the parent sees a started child that exits with 127.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // While the parent held a writing end, read would never report the end of output.
  close(out[1]);
  close(err[1]);
  out_stream_ = out[0];
  err_stream_ = err[0];
  // A failed fork leaves pid_ at -1, so started() is false; the destructor still closes the pipes.
  pid_ = pid > 0 ? static_cast<int>(pid) : -1;
}

ChildProcess::~ChildProcess() {
  if (started() && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseStreams();
}

void ChildProcess::Kill() {
  if (started() && !status_) kill(pid_, SIGKILL);
}

void ChildProcess::Signal(int sig) {
  if (started() && !status_) kill(pid_, sig);
}

bool ChildProcess::ReadSome(std::intptr_t stream, std::string& into, Clock::time_point deadline) {
  using namespace std::chrono_literals;
  const int fd = static_cast<int>(stream);
  if (fd < 0) return false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    // A signal cut the wait short: the loop works out the remaining time again, so interruptions
    // do not extend the deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<int> ChildProcess::Reap() {
  if (status_ || !started()) return status_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // A child ended by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return status_;
}

void ChildProcess::CloseStreams() {
  if (out_stream_ >= 0) close(static_cast<int>(out_stream_));
  if (err_stream_ >= 0) close(static_cast<int>(err_stream_));
  out_stream_ = err_stream_ = -1;
}

}  // namespace ruro::test_platform
