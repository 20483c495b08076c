// Browser mode as a whole: the data folder opened, the page served on
// 127.0.0.1, the link printed, until Ctrl+C or the system asks the program to stop.
#pragma once

#include <string>

namespace ruro::shell {

struct ServeOptions {
  std::string data_dir;
  int port = 0;  // 0: any free port
  // Also open the link in the user's default browser.
  bool open_browser = false;
  // Print "ready" and stop once a page has finished its start-up (a check that
  // the program serves a working page; the window's fallback under test).
  bool exit_when_ready = false;
};

// Returns the process exit status: 0 after a requested stop, 1 when the data
// folder or the port could not be opened (the message is on standard error) or,
// with exit_when_ready, when the page reported a failed start-up.
int Serve(const ServeOptions& options);

}  // namespace ruro::shell
