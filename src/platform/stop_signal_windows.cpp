#include <windows.h>

#include "platform/stop_signal.hpp"

namespace ruro::platform {
namespace {

HANDLE g_stop = nullptr;     // set when a stop is requested
HANDLE g_stopped = nullptr;  // set when shutdown has finished

BOOL WINAPI OnConsoleEvent(DWORD event) {
  SetEvent(g_stop);
  // A closing console or session ends the process when this returns: hold it
  // while the database is closed, within the few seconds Windows allows.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(g_stopped, 4000);
  return TRUE;
}

}  // namespace

Result<void> InstallStopHandler() {
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stop == nullptr || g_stopped == nullptr) return Fail("stop event: out of resources");
  if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) return Fail("stop handler: cannot be installed");
  return {};
}

void WaitForStop() {
  WaitForSingleObject(g_stop, INFINITE);
}

void RequestStop() {
  SetEvent(g_stop);
}

void StopFinished() {
  SetEvent(g_stopped);
}

}  // namespace ruro::platform
