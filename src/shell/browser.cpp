#include "shell/browser.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "platform/sockets.hpp"
#include "shell/page_files.hpp"

namespace ruro::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // Texts from old databases may hold invalid UTF-8; replace rather than fail the answer.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, std::string_view message) {
  SendJson(res, status, Json{{"error", message}});
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The last path component, whichever separator the browser used; never a folder.
std::string BaseName(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
  std::erase_if(base, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (base.empty() || base == "." || base == "..") base = "upload";
  return base;
}

constexpr std::string_view kDownloadPrefix = "/api/download/";

// The file directly inside exports that a download names, or nothing: a plain
// name of a regular file that, links resolved, is still in that folder.
std::optional<fs::path> ExportFile(const fs::path& exports, std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos ||
      name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path dir = fs::canonical(exports, ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(dir / platform::FromUtf8(name), ec);
  if (ec || file.parent_path() != dir || !fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::string ContentTypeOf(const fs::path& file) {
  std::string ext = platform::ToUtf8(file.extension());
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".zip") return "application/zip";
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == ".csv") return "text/csv; charset=utf-8";
  return "application/octet-stream";
}

// "attachment" with the name twice: plain ASCII for old browsers, and exact in UTF-8 (RFC 6266).
std::string AttachmentHeader(std::string_view name) {
  std::string ascii;
  std::string encoded;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      if ((c & 0xC0) != 0x80) ascii += '_';  // one for each character, not for each byte
    } else {
      ascii += c >= 0x20 && c != 0x7f && c != '"' && c != '\\' ? ch : '_';
    }
    if (std::isalnum(c) != 0 || std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos) {
      encoded += ch;
    } else {
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", ascii, encoded);
}

// httplib reads the body of these methods before routing but holds only a declared
// Content-Length to the payload limit: a chunked body, or one that runs until the
// connection closes, would be read whole however large. The page's fetch always
// declares the length.
bool BodyOfUnknownLength(const httplib::Request& req) {
  static constexpr std::string_view kWithBody[] = {"POST", "PUT", "PATCH", "DELETE", "PRI"};
  if (req.has_header("Transfer-Encoding")) return true;
  return !req.has_header("Content-Length") && std::ranges::find(kWithBody, req.method) != std::end(kWithBody);
}

}  // namespace

std::string RandomToken() {
  unsigned char bytes[16];
  // Without a random source no token could keep other local users out.
  if (!platform::RandomBytes(bytes, sizeof bytes).has_value()) {
    fmt::print(stderr, "radaruv Ruro: the system gives no random bytes for the access token\n");
    std::abort();
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

BrowserDialogs::BrowserDialogs(const std::string& data_dir) : data_dir_(platform::FromUtf8(data_dir)) {}

BrowserDialogs::~BrowserDialogs() {
  std::error_code ec;
  if (!upload_dir_.empty()) fs::remove_all(upload_dir_, ec);
}

Result<std::string> BrowserDialogs::OpenFile(const app::OpenFileRequest&) {
  std::lock_guard lock(mu_);
  if (!pending_) return std::string();
  std::string path = std::move(*pending_);
  pending_.reset();
  return path;
}

Result<std::string> BrowserDialogs::SaveFile(const app::SaveFileRequest& request) {
  const fs::path dir = ExportsDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail(fmt::format("create exports folder: {}", ec.message()));
  return platform::ToUtf8(dir / platform::FromUtf8(BaseName(request.default_name)));
}

Result<std::string> BrowserDialogs::Upload(std::string_view name, std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (upload_dir_.empty()) {
    const auto made = platform::MakeTempFolder("radaruv-ruro-upload-");
    if (!made) return Fail("create upload folder: no room or no access in the temporary folder");
    upload_dir_ = platform::FromUtf8(*made);
  }
  const fs::path path = upload_dir_ / platform::FromUtf8(BaseName(name));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail("store upload: could not write " + platform::ToUtf8(path));
  pending_ = platform::ToUtf8(path);
  return *pending_;
}

BrowserServer::BrowserServer(const app::Bridge& bridge, BrowserDialogs& dialogs)
    : bridge_(bridge),
      dialogs_(dialogs),
      token_(RandomToken()),
      server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  // httplib's default adds SO_REUSEPORT, which lets a second server share a busy
  // port and take half its connections.
  server_->set_socket_options(
      [](socket_t sock) { platform::SetListenOptions(static_cast<std::uintptr_t>(sock)); });
  // Idle keep-alive connections hold a worker each; leave room for parallel calls.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_keep_alive_timeout(2);
  // httplib closes a connection after 5 requests by default, and its listen backlog of 5
  // made a burst of fresh connections wait a second. A connection holds its worker while
  // it lives, so the pool has room for many and the count still turns them over.
  server_->set_keep_alive_max_count(100);
  // Set here, not left to the separately built library: a client that stops halfway
  // through its request gives up its worker after this long without a byte.
  server_->set_read_timeout(5);
  server_->set_write_timeout(5);
  server_->set_payload_max_length(std::size_t{64} << 20);  // a phone photo fits; a runaway upload does not

  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // On loopback compression only costs time (httplib picks Brotli, 25 ms for a page
    // script, 200 ms for a class's results), and httplib has no switch for it. The
    // request object is the server's own, non-const one, so dropping the header is sound.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (!HostAllowed(req.get_header_value("Host"))) {
      SendError(res, 403, "forbidden host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !OriginAllowed(req.get_header_value("Origin"))) {
      SendError(res, 403, "forbidden origin");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A download is a link the browser follows, which can carry no header.
    const bool token_in_query =
        req.path.starts_with(kDownloadPrefix) && ConstantTimeEqual(req.get_param_value("token"), token_);
    if (req.path.starts_with("/api/") && !token_in_query &&
        !ConstantTimeEqual(req.get_header_value("Authorization"), "Bearer " + token_)) {
      SendError(res, 401, "missing or wrong token");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (BodyOfUnknownLength(req)) {
      SendError(res, 411, "the request body needs a Content-Length header");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // A saved export, for the browser to keep: only a file directly in the exports folder.
  server_->Get(R"(/api/download/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const std::string name = req.matches[1].str();
    const auto file = ExportFile(dialogs_.ExportsDir(), name);
    std::error_code ec;
    const auto size = file ? fs::file_size(*file, ec) : 0;
    auto in = file ? std::make_shared<std::ifstream>(*file, std::ios::binary) : nullptr;
    if (!file || ec || !*in) {
      SendError(res, 404, "no such export");
      return;
    }
    res.set_header("Content-Disposition", AttachmentHeader(name));
    // An empty file as a plain empty body: a streamed one of no length got no answer under Windows.
    if (size == 0) {
      res.set_content(std::string(), ContentTypeOf(*file));
      return;
    }
    // Streamed a piece at a time: a class's ZIP of cards is tens of megabytes.
    res.set_content_provider(static_cast<std::size_t>(size), ContentTypeOf(*file),
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               char buffer[1 << 16];
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buffer,
                                        static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                               const auto got = in->gcount();
                               if (got <= 0) return false;
                               return sink.write(buffer, static_cast<std::size_t>(got));
                             });
  });

  // The page's own files; a new build must never meet an old script in a cache.
  server_->Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const PageFile* file = FindPageFile(req.path);
    if (file == nullptr) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(file->bytes.data(), file->bytes.size(), std::string(file->content_type));
  });

  server_->Post(R"(/api/call/([A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const Json args = Json::parse(req.body, nullptr, false);
    if (args.is_discarded() || !args.is_array()) {
      SendError(res, 400, "the request body must be a JSON array of arguments");
      return;
    }
    auto result = bridge_.Call(req.matches[1].str(), args);
    if (!result) {
      SendError(res, 400, result.error().message());
      return;
    }
    SendJson(res, 200, *result);
  });

  // The page has drawn its first view: {"startupError": ""}.
  server_->Post("/api/ready", [this](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body, nullptr, false);
    const auto error = body.is_object() ? body.find("startupError") : body.end();
    if (on_ready_) on_ready_(error != body.end() && error->is_string() ? error->get<std::string>() : "");
    SendJson(res, 200, nullptr);
  });

  server_->Post("/api/upload", [this](const httplib::Request& req, httplib::Response& res) {
    auto path = dialogs_.Upload(req.get_param_value("name"), req.body);
    if (!path) {
      SendError(res, 400, path.error().message());
      return;
    }
    SendJson(res, 200, nullptr);
  });
}

BrowserServer::~BrowserServer() = default;

void BrowserServer::OnPageReady(std::function<void(const std::string&)> handler) {
  on_ready_ = std::move(handler);
}

Result<int> BrowserServer::Bind(int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) return Fail("listen on 127.0.0.1: no free port");
  } else {
    if (!server_->bind_to_port("127.0.0.1", port))
      return Fail(fmt::format("listen on 127.0.0.1:{}: port in use", port));
    port_ = port;
  }
  return port_;
}

std::string BrowserServer::Url() const {
  return fmt::format("http://127.0.0.1:{}/?token={}", port_, token_);
}

void BrowserServer::Run() {
  if (!stopping_) server_->listen_after_bind();
  run_done_ = true;
}

void BrowserServer::Stop() {
  stopping_ = true;
  // httplib ignores a stop that comes before its loop runs, and the signal would be lost.
  while (!server_->is_running() && !run_done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

bool BrowserServer::HostAllowed(std::string_view host) const {
  return host == fmt::format("127.0.0.1:{}", port_) || host == fmt::format("localhost:{}", port_);
}

bool BrowserServer::OriginAllowed(std::string_view origin) const {
  return origin == fmt::format("http://127.0.0.1:{}", port_) ||
         origin == fmt::format("http://localhost:{}", port_);
}

}  // namespace ruro::shell
