#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stop_signal.hpp"
#include "platform/system_error.hpp"

namespace ruro::platform {
namespace {

// The pipe the handler writes a byte to; the waiter reads it.
int g_stop_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 0;
  (void)!write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

Result<void> InstallStopHandler() {
  // A handler, not sigwait: threads that libraries start before main leave the
  // signals unblocked, and the default action there would end the program on the
  // spot. From any thread the handler reaches the waiter through the pipe.
  if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) return Wrap("stop pipe", SystemError(errno));
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return {};
}

void WaitForStop() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  char byte = 0;
  while (read(g_stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

void RequestStop() {
  OnStopSignal(0);
}

void StopFinished() {}

}  // namespace ruro::platform
