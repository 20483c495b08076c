// The desktop run where the program has no window of its own yet (Windows): the
// page in the user's default browser, through browser mode.
#include <fmt/format.h>

#include "shell/desktop.hpp"
#include "shell/serve.hpp"

namespace ruro::shell {

bool HasDisplay() {
  return true;
}

int RunDesktop(int, char**, const DesktopOptions& options) {
  if (options.exit_when_ready) {
    fmt::print(stderr, "radaruv-ruro: this build has no window of its own; --exit-when-ready needs one\n");
    return 2;
  }
  return Serve({options.data_dir, 0, true});
}

}  // namespace ruro::shell
