// radaruv-ruro: opens the desktop window over the data folder; with --serve, or
// where no display exists, serves the same page in browser mode instead.
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "shell/browser.hpp"
#include "shell/desktop.hpp"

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

int Usage(std::string_view problem) {
  fmt::print(stderr, "radaruv-ruro: {}\n\n{}", problem, kUsage);
  return 2;
}

// The write end of the pipe the stop signals are passed through.
int g_stop_pipe = -1;

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 0;
  (void)!write(g_stop_pipe, &byte, 1);
  errno = saved;
}

// Browser mode: serves until SIGINT or SIGTERM.
int Serve(const Options& options, const std::string& data_dir) {
  // A handler, not sigwait: threads that WebKit's script engine starts before main
  // leave the signals unblocked, and the default action there would end the program on
  // the spot. From any thread the handler reaches the watcher through a pipe; of ours,
  // only the watcher takes the signals, so no server call is interrupted.
  int stop_pipe[2];
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
    fmt::print(stderr, "Error: stop pipe: {}\n", std::strerror(errno));
    return 1;
  }
  g_stop_pipe = stop_pipe[1];
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  ruro::shell::BrowserDialogs dialogs(data_dir);
  ruro::app::App app(dialogs);
  if (auto started = app.Startup(data_dir); !started) {
    fmt::print(stderr, "{}\n", started.error().message());
    return 1;
  }
  ruro::app::Bridge bridge;
  ruro::app::BindOperations(bridge, app);

  ruro::shell::BrowserServer server(bridge, dialogs);
  if (auto bound = server.Bind(options.port); !bound) {
    fmt::print(stderr, "Error: {}\n", bound.error().message());
    return 1;
  }
  std::thread watcher([&] {
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    char byte = 0;
    while (read(stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    server.Stop();
  });
  fmt::print("radaruv Ruro is serving at {}\n", server.Url());
  std::fflush(stdout);
  server.Run();

  // Run also returns when the server fails; wake the watcher so it can be joined.
  OnStopSignal(0);
  watcher.join();
  app.Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
      if (i + 1 == argc) return Usage(fmt::format("{} needs a value", arg));
      const std::string value = argv[++i];
      if (arg == "--data-dir") {
        options.data_dir = value;
      } else {
        char* end = nullptr;
        const long port = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
          return Usage(fmt::format("--port takes a number from 0 to 65535, not {}", value));
        }
        options.port = static_cast<int>(port);
      }
    } else {
      return Usage(fmt::format("unknown argument {}", arg));
    }
  }
  if (options.exit_when_ready && options.serve)
    return Usage("--exit-when-ready needs the desktop window, not --serve");
  if (!options.serve && !options.exit_when_ready && !ruro::shell::HasDisplay()) {
    fmt::print(stderr, "radaruv-ruro: no display found; serving the page in browser mode instead\n");
    options.serve = true;
  }
  const std::string data_dir = options.data_dir.empty() ? ruro::app::DefaultDataDir() : options.data_dir;
  if (options.serve) return Serve(options, data_dir);
  return ruro::shell::RunDesktop(argc, argv, {data_dir, options.exit_when_ready});
}
