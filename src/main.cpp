// radaruv-ruro: opens the desktop window over the data folder; with --serve, or
// where no display exists, serves the same page in browser mode instead.
#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "platform/console.hpp"
#include "shell/desktop.hpp"
#include "shell/serve.hpp"

namespace {

constexpr std::string_view kUsage =
    "Usage: radaruv-ruro [--serve] [--port N] [--data-dir DIR] [--exit-when-ready]\n"
    "\n"
    "Opens the desktop window; without a display it serves the page instead.\n"
    "\n"
    "  --serve            serve the page on http://127.0.0.1 (browser mode)\n"
    "  --port N           port for browser mode; 0 (the default) picks a free one\n"
    "  --data-dir DIR     keep the database and pictures in DIR\n"
    "                     (default: radaruv-ruro in the user's configuration folder)\n"
    "  --exit-when-ready  open the window, print \"ready\" once the page has started,\n"
    "                     and exit (a check that the window works)\n"
    "  --version          print the version\n"
    "  --help             print this help\n";

struct Options {
  bool serve = false;
  bool exit_when_ready = false;
  int port = 0;
  std::string data_dir;
};

// Returns the exit status instead of exiting, so main can write "return Usage(...)". The text goes
// to stderr, whereas --help prints the same text to stdout and succeeds.
int Usage(std::string_view problem) {
  fmt::print(stderr, "radaruv-ruro: {}\n\n{}", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ruro::platform::UseParentConsole();
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Arguments are handled strictly left to right: "--help --bogus" prints the help and returns
    // 0, while "--bogus --help" returns 2.
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    } else if (arg == "--version") {
      fmt::print("radaruv Ruro {}\n", RURO_VERSION);
      return 0;
    } else if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--exit-when-ready") {
      options.exit_when_ready = true;
    } else if (arg == "--port" || arg == "--data-dir") {
      // Keeps argv[++i] below off the null pointer that ends argv. The next argument is taken as
      // the value whatever it looks like, so "--port --serve" fails as a bad number.
      if (i + 1 == argc) return Usage(fmt::format("{} needs a value", arg));
      const std::string value = argv[++i];
      if (arg == "--data-dir") {
        options.data_dir = value;
      } else {
        char* end = nullptr;
        const long port = std::strtol(value.c_str(), &end, 10);
        // "80x" leaves end at the x and is refused. Empty text needs its own test, because strtol
        // then converts nothing and *end is already the terminator. A number too large for long is
        // clamped to the limit of long and so fails the range test.
        if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
          return Usage(fmt::format("--port takes a number from 0 to 65535, not {}", value));
        }
        options.port = static_cast<int>(port);
      }
    } else {
      return Usage(fmt::format("unknown argument {}", arg));
    }
  }
  // Tested after the loop so that the order of the two flags does not matter.
  if (options.exit_when_ready && options.serve)
    return Usage("--exit-when-ready needs the desktop window, not --serve");
  // --exit-when-ready is kept out of this fallback: it checks the window, and serving the page
  // instead would not answer that.
  if (!options.serve && !options.exit_when_ready && !ruro::shell::HasDisplay()) {
    fmt::print(stderr, "radaruv-ruro: no display found; serving the page in browser mode instead\n");
    options.serve = true;
  }
  // An empty --data-dir value counts as not given and selects the default folder.
  const std::string data_dir = options.data_dir.empty() ? ruro::app::DefaultDataDir() : options.data_dir;
  if (options.serve) return ruro::shell::Serve({data_dir, options.port, false});
  return ruro::shell::RunDesktop(argc, argv, {data_dir, options.exit_when_ready});
}
