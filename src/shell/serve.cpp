#include "shell/serve.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "platform/console.hpp"
#include "platform/open_link.hpp"
#include "platform/stop_signal.hpp"
#include "shell/browser.hpp"
#include "shell/page_messages.hpp"

namespace ruro::shell {

int Serve(const ServeOptions& options) {
  // Where the program has no console (a windowed program), one shows the link; closing it stops the program.
  const bool own_console = platform::OpenConsole("radaruv Ruro");
  // Before any thread starts, so that only the watcher below takes the stop signals.
  if (auto installed = platform::InstallStopHandler(); !installed) {
    fmt::print(stderr, "Error: {}\n", installed.error().message());
    return 1;
  }

  BrowserDialogs dialogs(options.data_dir);
  app::App app(dialogs);
  if (auto started = app.Startup(options.data_dir); !started) {
    fmt::print(stderr, "{}\n", started.error().message());
    return 1;
  }
  app::Bridge bridge;
  app::BindOperations(bridge, app);

  BrowserServer server(bridge, dialogs);
  if (auto bound = server.Bind(options.port); !bound) {
    fmt::print(stderr, "Error: {}\n", bound.error().message());
    return 1;
  }
  std::atomic<int> status = 0;
  if (options.exit_when_ready) {
    server.OnPageReady([&status](const std::string& startup_error) {
      status = ReportPageStarted(startup_error);
      platform::RequestStop();
    });
  }
  std::thread watcher([&] {
    platform::WaitForStop();
    server.Stop();
  });
  fmt::print("radaruv Ruro is serving at {}\n", server.Url());
  if (own_console) fmt::print("Close this window to stop radaruv Ruro.\n");
  std::fflush(stdout);
  if (options.open_browser && !platform::OpenInBrowser(server.Url()).has_value()) {
    fmt::print(stderr, "radaruv-ruro: no browser could be opened; open the link above in one\n");
  }
  server.Run();

  // Run also returns when the server fails; wake the watcher so it can be joined.
  platform::RequestStop();
  watcher.join();
  app.Shutdown();
  platform::StopFinished();
  return status;
}

}  // namespace ruro::shell
