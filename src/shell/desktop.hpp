// The desktop transport: one GTK 3 window whose whole content is a WebKitGTK web
// view showing the embedded page from the "ruro:" scheme (no network port). Page
// calls arrive through a script message handler, run on worker threads, and are
// answered on the GTK main thread; file dialogs are native and run on the main
// thread while the calling worker waits. Everything here runs on the thread that
// calls RunDesktop, which becomes the GTK main thread.
#pragma once

#include <string>

namespace ruro::shell {

struct DesktopOptions {
  std::string data_dir;
  // Print "ready" and close once the page has finished its start-up (tests, benchmarks).
  bool exit_when_ready = false;
};

// True when the environment names a display server (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplay();

// Opens the window and runs until it is closed (or SIGINT/SIGTERM); returns the
// process exit status: 0 after a clean close, 1 when the window or the data
// folder could not be opened (the message is on standard error, and in a
// message dialog unless exit_when_ready is set).
int RunDesktop(int argc, char** argv, const DesktopOptions& options);

}  // namespace ruro::shell
