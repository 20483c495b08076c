// A program run as a child process, its standard output and error read through
// pipes. The destructor kills and reaps a child still running, so a failed test
// leaves no process behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruro::test_platform {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts program with args; each "NAME=value" of extra_env replaces the
  // variable of that name in the environment the child inherits.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extra_env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The system's id of the child.
  int pid() const { return pid_; }

  // The next line of standard output without its line ending; nullopt when the
  // output ends or the time runs out first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds within);

  // Reads both outputs to their end and reaps the child: its exit status (on
  // POSIX, 128 + the signal that ended it); nullopt when it runs past the time.
  std::optional<int> Wait(std::chrono::milliseconds within);

  // Ends the child at once (SIGKILL; TerminateProcess on Windows).
  void Kill();
#ifndef _WIN32
  // Windows has no signals between processes; its tests of them are skipped.
  void Signal(int sig);
#endif

  // What was read so far and not taken by ReadLine (on Windows with "\r\n" read as "\n").
  const std::string& out() const {
    return out_;
  }
  const std::string& err() const {
    return err_;
  }

 private:
  // Appends what the stream has; false at its end or at the deadline.
  static bool ReadSome(std::intptr_t stream, std::string& into, Clock::time_point deadline);
  // The exit status once the child has ended (reaping it); nullopt while it runs.
  std::optional<int> Reap();
  void CloseStreams();

  int pid_ = -1;
  std::optional<int> status_;   // set once the child is reaped
  std::intptr_t process_ = -1;  // the process handle on Windows; unused on POSIX
  std::intptr_t out_stream_ = -1;
  std::intptr_t err_stream_ = -1;
  std::string out_, err_;
};

}  // namespace ruro::test_platform
