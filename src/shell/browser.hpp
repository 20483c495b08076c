// Browser mode: the page and its bridge served over HTTP on 127.0.0.1 only, for
// machines without a display and for end-to-end tests. Every API request must
// carry the per-run token as "Authorization: Bearer TOKEN" (a download, being a
// link the browser follows, may carry it as "?token=TOKEN" instead) and a Host
// (and any Origin) naming this server, so neither other local users' pages nor a
// rebinding DNS name can drive it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/bridge.hpp"
#include "app/dialogs.hpp"

namespace httplib {
class Server;
}

namespace ruro::shell {

// The dialogs of browser mode: a save answers <data folder>/exports/<default
// name>, which the page then downloads through /api/download/<name>; an open
// answers the file the page uploaded last, once, or "" (cancel) when none is pending.
class BrowserDialogs : public app::Dialogs {
 public:
  explicit BrowserDialogs(const std::string& data_dir);
  ~BrowserDialogs() override;

  Result<std::string> OpenFile(const app::OpenFileRequest& request) override;
  Result<std::string> SaveFile(const app::SaveFileRequest& request) override;

  // Keeps bytes as the answer of the next open-file request, under the base name
  // of name (folder parts removed) in a private folder.
  Result<std::string> Upload(std::string_view name, std::string_view bytes);

  // Where saves go: <data folder>/exports.
  std::filesystem::path ExportsDir() const { return data_dir_ / "exports"; }

 private:
  std::filesystem::path data_dir_;
  std::mutex mu_;
  std::filesystem::path upload_dir_;  // made on first upload, mode 0700
  std::optional<std::string> pending_;
};

class BrowserServer {
 public:
  // Serves the embedded page files at their paths ("/" is index.html) and the bridge under /api/.
  BrowserServer(const app::Bridge& bridge, BrowserDialogs& dialogs);
  ~BrowserServer();

  // Binds 127.0.0.1:port (0 = any free port); returns the port bound.
  Result<int> Bind(int port);
  // The address with the token, printed for the user to open.
  std::string Url() const;
  const std::string& token() const { return token_; }
  // Called with the page's start-up outcome ("" when it read its settings and
  // term) each time a page reports it has started. Set before Run.
  void OnPageReady(std::function<void(const std::string& startup_error)> handler);
  // Serves until Stop; returns when stopped, at once when Stop came first.
  void Run();
  // Safe from a signal-watching thread, before or while Run serves; returns once
  // Run is sure to return. REQUIRES: Run is called after a successful Bind.
  void Stop();

 private:
  bool HostAllowed(std::string_view host) const;
  bool OriginAllowed(std::string_view origin) const;

  const app::Bridge& bridge_;
  BrowserDialogs& dialogs_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::function<void(const std::string&)> on_ready_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> run_done_{false};
};

// A fresh random token from the operating system's random source, as hex.
std::string RandomToken();

}  // namespace ruro::shell
