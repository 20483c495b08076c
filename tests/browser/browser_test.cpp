// Browser mode end to end: the real program is started on a temporary data folder
// and driven over loopback HTTP the way the page drives it, including the requests
// a foreign page or a rebinding DNS name would send.
#include "shell/browser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/gofmt.hpp"
#include "platform/paths.hpp"
#include "store/db.hpp"
#include "support/child_process.hpp"
#include "support/loopback.hpp"
#include "support/test_platform.hpp"

namespace {

namespace test_platform = ruro::test_platform;
using test_platform::RawConnection;
using test_platform::TempDir;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr auto kDeadline = 10s;
// A program's first start on a cold machine (under Wine above all) can take longer
// than any answer should: this only bounds a hang.
constexpr auto kStartDeadline = 60s;

// The program as a child process; the destructor kills one still running, so a
// failed test leaves no server behind.
class Child : public test_platform::ChildProcess {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {})
      : ChildProcess(RURO_PROGRAM, args, extra_env) {}

  std::optional<std::string> ReadLine() { return ChildProcess::ReadLine(kStartDeadline); }
  std::optional<int> Wait() { return ChildProcess::Wait(kStartDeadline); }
};

// The status code of an HTTP answer, or -1 when there is none.
int StatusOf(std::string_view answer) {
  static const std::regex kStatusLine(R"(^HTTP/1\.[01] ([0-9]{3}) )");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(answer.begin(), answer.end(), m, kStatusLine)) return -1;
  return std::stoi(m[1].str());
}

// One running server on a fresh data folder, and helpers to call it as the page does.
class BrowserModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_platform::UseSockets());
    ASSERT_FALSE(tmp_.path().empty());
    data_ = tmp_.path() / "data";
    uploads_tmp_ = tmp_.path() / "tmp";
    fs::create_directories(uploads_tmp_);
    // The temporary folder as each system names it: TMPDIR on Linux, TMP (then TEMP) on Windows.
    const std::string uploads_tmp = ruro::platform::ToUtf8(uploads_tmp_);
    child_.emplace(
        std::vector<std::string>{"--serve", "--port", "0", "--data-dir", data_.string()},
        std::vector<std::string>{"TMPDIR=" + uploads_tmp, "TMP=" + uploads_tmp, "TEMP=" + uploads_tmp});
    ASSERT_TRUE(child_->started());
    const auto line = child_->ReadLine();
    ASSERT_TRUE(line) << child_->err();
    std::smatch m;
    static const std::regex kServing(
        R"(radaruv Ruro is serving at http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32}))");
    ASSERT_TRUE(std::regex_match(*line, m, kServing)) << *line;
    port_ = std::stoi(m[1].str());
    token_ = m[2].str();
    client_.emplace("127.0.0.1", port_);
    client_->set_connection_timeout(5s);
    client_->set_read_timeout(5s);
  }

  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }
  std::string Self() const { return fmt::format("127.0.0.1:{}", port_); }

  // One request over a connection of its own; the whole answer, or "" when the
  // server keeps the connection open past the deadline.
  std::string Raw(const std::string& request) {
    RawConnection conn(port_);
    if (!conn.Send(request)) return "";
    return conn.ReadToEnd(kDeadline).value_or("");
  }

  // The folder uploads land in (the only one under the uploads' temporary folder), or "".
  fs::path UploadDir() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(uploads_tmp_, ec)) {
      if (e.is_directory() && e.path().filename().string().starts_with("radaruv-ruro-upload-"))
        return e.path();
    }
    return {};
  }

  // POST /api/call/<op> with exactly these headers; the status and the body.
  std::pair<int, std::string> CallWith(const httplib::Headers& headers, const std::string& op,
                                       const std::string& body) {
    auto res = client_->Post("/api/call/" + op, headers, body, "application/json");
    if (!res) return {-1, httplib::to_string(res.error())};
    return {res->status, res->body};
  }
  std::pair<int, std::string> Call(const std::string& op, const std::string& body) {
    return CallWith(Auth(), op, body);
  }

  // A call expected to succeed; its JSON result.
  Json Ok(const std::string& op, const Json& args) {
    const auto [status, body] = Call(op, args.dump());
    EXPECT_EQ(status, 200) << op << ": " << body;
    return Json::parse(body, nullptr, false);
  }

  int Upload(const std::string& encoded_name, const std::string& bytes) {
    auto res = client_->Post("/api/upload?name=" + encoded_name, Auth(), bytes, "application/octet-stream");
    return res ? res->status : -1;
  }

  // GET /api/download/<name> with the token in the address, as the page's link asks.
  httplib::Result Download(const std::string& encoded_name) {
    return client_->Get("/api/download/" + encoded_name + "?token=" + token_);
  }

  // Writes bytes as a file of the exports folder, as an export would.
  void WriteExport(const std::string& name, const std::string& bytes) {
    fs::create_directories(data_ / "exports");
    std::ofstream(data_ / "exports" / ruro::platform::FromUtf8(name), std::ios::binary) << bytes;
  }

  static std::string TermJson() {
    return R"([{"AcademicYear":"2025/2026","Label":"Term 1","VacationDate":"2025-12-18",)"
           R"("ReopeningDate":"2026-01-13"}])";
  }

  TempDir tmp_{"browser-"};
  fs::path data_;
  fs::path uploads_tmp_;
  std::optional<Child> child_;
  int port_ = 0;
  std::string token_;
  std::optional<httplib::Client> client_;
};

TEST_F(BrowserModeTest, CallRoundTripKeepsTheRecordsJsonForm) {
  EXPECT_EQ(Call("CreateTerm", TermJson()), std::make_pair(200, std::string("null")));
  EXPECT_EQ(Call("SetCurrentTerm", R"(["2025/2026 Term 1"])"), std::make_pair(200, std::string("null")));
  // Keys in field order: the page relies on this exact form.
  EXPECT_EQ(Call("CurrentTerm", "[]"),
            std::make_pair(200, std::string(R"({"Key":"2025/2026 Term 1","AcademicYear":"2025/2026",)"
                                            R"("Label":"Term 1","VacationDate":"2025-12-18",)"
                                            R"("ReopeningDate":"2026-01-13","Current":true})")));
}

TEST_F(BrowserModeTest, FailuresAnswer400WithTheExactMessage) {
  static const struct {
    const char* op;
    const char* body;
    const char* message;
  } kCases[] = {
      {"SetCurrentTerm", R"(["2099/2100 Term 9"])", R"(no such term "2099/2100 Term 9")"},
      {"GetClassSummary", R"(["JHS 1"])",
       "no current term is set; create and select one on the Settings screen first"},
      {"SetCurrentTerm", "[]", "SetCurrentTerm: expected 1 argument(s), got 0"},
      {"SetCurrentTerm", "[42]", "SetCurrentTerm: argument 1: expected a string, got number"},
      {"NoSuchOperation", "[]", R"(unknown operation "NoSuchOperation")"},
  };
  for (const auto& c : kCases) {
    const auto [status, body] = Call(c.op, c.body);
    EXPECT_EQ(status, 400) << c.op << " " << c.body;
    const Json answer = Json::parse(body, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.size() == 1 && answer["error"].is_string())
        << c.op << " " << c.body << ": " << body;
    EXPECT_EQ(answer["error"], c.message) << c.op << " " << c.body;
  }
}

TEST_F(BrowserModeTest, BodyThatIsNotAJsonArrayIsRefused) {
  for (const char* body : {"", "not json", "{}", R"({"0":"x"})", "\"2025/2026 Term 1\"", "null", "[1,"}) {
    EXPECT_EQ(
        Call("ListTerms", body),
        std::make_pair(400, std::string(R"({"error":"the request body must be a JSON array of arguments"})")))
        << body;
  }
}

TEST_F(BrowserModeTest, RefusedRequestsRunNothing) {
  const std::string self = fmt::format("127.0.0.1:{}", port_);
  static const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;  // "{token}" and "{self}" are filled in
    int status;
  } kCases[] = {
      {"no token", {}, 401},
      {"wrong token", {{"Authorization", "Bearer 00000000000000000000000000000000"}}, 401},
      {"token without the scheme", {{"Authorization", "{token}"}}, 401},
      {"token in another scheme", {{"Authorization", "Basic {token}"}}, 401},
      {"token with a tail", {{"Authorization", "Bearer {token}0"}}, 401},
      {"foreign origin", {{"Authorization", "Bearer {token}"}, {"Origin", "http://evil.example"}}, 403},
      {"origin on another port",
       {{"Authorization", "Bearer {token}"}, {"Origin", "http://127.0.0.1:1"}},
       403},
      {"origin over https", {{"Authorization", "Bearer {token}"}, {"Origin", "https://{self}"}}, 403},
      {"null origin", {{"Authorization", "Bearer {token}"}, {"Origin", "null"}}, 403},
      {"foreign host", {{"Authorization", "Bearer {token}"}, {"Host", "evil.example"}}, 403},
      {"rebinding name on our port",
       {{"Authorization", "Bearer {token}"}, {"Host", fmt::format("evil.example:{}", port_)}},
       403},
      {"host without the port", {{"Authorization", "Bearer {token}"}, {"Host", "127.0.0.1"}}, 403},
  };
  for (const auto& c : kCases) {
    httplib::Headers headers;
    for (auto [name, value] : c.headers) {
      if (auto at = value.find("{token}"); at != std::string::npos) value.replace(at, 7, token_);
      if (auto at = value.find("{self}"); at != std::string::npos) value.replace(at, 6, self);
      headers.emplace(name, value);
    }
    const auto [status, body] = CallWith(headers, "CreateTerm", TermJson());
    EXPECT_EQ(status, c.status) << c.what << ": " << body;
  }
  // Only the header counts: a token in the address would leak through logs and history.
  for (const std::string& query : {"?token=" + token_, "?Authorization=Bearer%20" + token_}) {
    auto call = client_->Post("/api/call/CreateTerm" + query, TermJson(), "application/json");
    ASSERT_TRUE(call) << query;
    EXPECT_EQ(call->status, 401) << query;
    auto upload = client_->Post("/api/upload" + query + "&name=logo.png", "png", "application/octet-stream");
    ASSERT_TRUE(upload) << query;
    EXPECT_EQ(upload->status, 401) << query;
  }
  // The page itself is also refused to a rebinding name, though it needs no token,
  // and so is a request naming no host at all.
  auto page = client_->Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  EXPECT_EQ(StatusOf(Raw("GET / HTTP/1.0\r\n\r\n")), 403);

  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array()) << "a refused CreateTerm created a term";
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), "") << "a refused upload answered the open dialog";
}

TEST_F(BrowserModeTest, OwnHostAndOriginNamesAreAccepted) {
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string self = fmt::format("{}:{}", host, port_);
    httplib::Headers headers = Auth();
    headers.emplace("Host", self);
    headers.emplace("Origin", "http://" + self);
    EXPECT_EQ(CallWith(headers, "ListTerms", "[]"), std::make_pair(200, std::string("[]"))) << self;
  }
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html"));
}

// The page's files come from inside the program, each with the type a browser
// needs to run it (module scripts are refused under a wrong type), never cached.
TEST_F(BrowserModeTest, ServesTheEmbeddedPageFiles) {
  static const struct {
    std::string path;
    std::string type;
    std::string starts_with;
  } kFiles[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", "text/html; charset=utf-8", "<!doctype html>"},
      {"/src/main.js", "text/javascript; charset=utf-8", ""},
      {"/src/styles/base.css", "text/css; charset=utf-8", ""},
      {"/assets/nunito.woff2", "font/woff2", "wOF2"},
      {"/assets/logo.png", "image/png", "\x89PNG"},
      {"/favicon.png", "image/png", "\x89PNG"},
  };
  // Compression only slows a loopback answer down: refused even when the browser offers it.
  client_->set_decompress(false);
  for (const auto& f : kFiles) {
    auto res = client_->Get(f.path, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(res) << f.path;
    EXPECT_EQ(res->status, 200) << f.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), f.type) << f.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << f.path;
    EXPECT_FALSE(res->body.empty()) << f.path;
    EXPECT_THAT(res->body, StartsWith(f.starts_with)) << f.path;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << f.path;
  }
  auto api = client_->Post("/api/call/GetSettings",
                           {{"Authorization", "Bearer " + token_}, {"Accept-Encoding", "gzip, deflate, br"}},
                           "[]", "application/json");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 200);
  EXPECT_FALSE(api->has_header("Content-Encoding"));
  EXPECT_THAT(api->body, StartsWith("{"));
  for (const std::string path : {"/missing.js", "/src/", "/../CMakeLists.txt", "/api/call/GetSettings"}) {
    auto res = client_->Get(path, Auth());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

// Only the embedded page files are ever served: a path that climbs out, however it
// is spelt, names no page file. The paths go over a raw socket, since a client
// library may tidy them up first.
TEST_F(BrowserModeTest, PathsThatClimbOutServeNothing) {
  const std::string secret = "not a page file: " + token_;
  std::ofstream(tmp_.path() / "secret.txt") << secret;
  // From the program's working folder, whatever it is, this many steps up reach "/" (Z:\\ under Wine).
  const std::string target = test_platform::UnixPath(tmp_.path() / "secret.txt").substr(1);
  const auto spelt = [&](std::string_view up, std::string_view separator) {
    std::string path = "/";
    for (int i = 0; i < 32; ++i) path += up;
    for (char c : target) {
      if (c == '/') {
        path += separator;
      } else {
        path += c;
      }
    }
    return path;
  };
  const std::vector<std::string> paths = {
      spelt("../", "/"),
      spelt("%2e%2e/", "/"),
      spelt("%2E%2E%2F", "%2F"),
      spelt("..%2f", "%2f"),
      spelt("..\\", "\\"),
      spelt("..%5c", "%5c"),
      "//" + target,
      "/%2f" + target,
      "/src/../../../../../../../../../../../../" + target,
      "/src/%2e%2e/index.html",
      "/./index.html",
      "/index.html%00.png",
      "/index.html/",
      "/.git/config",
      "/../CMakeLists.txt",
      "http://evil.example/" + target,
  };
  for (const std::string& path : paths) {
    for (const char* method : {"GET", "HEAD"}) {
      const std::string answer =
          Raw(fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n", method, path, Self()));
      EXPECT_EQ(StatusOf(answer), 404) << method << " " << path << "\n" << answer;
      EXPECT_EQ(answer.find("not a page file"), std::string::npos) << method << " " << path;
    }
  }
}

// httplib limits only a declared Content-Length, so a body sent chunked, or one that
// runs until the connection closes, is refused before a byte of it is read.
TEST_F(BrowserModeTest, BodiesWithoutADeclaredLengthAreRefusedUnread) {
  const std::string png = "\x89PNG\r\n\x1a\n";
  const std::string chunked =
      fmt::format("Transfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n0\r\n\r\n", png.size(), png);
  static const struct {
    const char* what;
    const char* target;
    bool with_token;
    bool chunked;  // else no length at all
  } kCases[] = {
      {"chunked upload", "/api/upload?name=logo.png", true, true},
      {"upload without a length", "/api/upload?name=logo.png", true, false},
      {"chunked call", "/api/call/CreateTerm", true, true},
      {"chunked body to a page path", "/index.html", false, true},
      {"page path without a length", "/index.html", false, false},
  };
  for (const auto& c : kCases) {
    std::string request =
        fmt::format("POST {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n", c.target, Self());
    if (c.with_token) request += "Authorization: Bearer " + token_ + "\r\n";
    request += c.chunked ? chunked
                         : "\r\n" + (std::string_view(c.target).starts_with("/api/call") ? TermJson() : png);
    const std::string answer = Raw(request);
    EXPECT_EQ(StatusOf(answer), 411) << c.what << "\n" << answer;
    EXPECT_THAT(answer, HasSubstr(R"({"error":"the request body needs a Content-Length header"})")) << c.what;
  }
  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array());
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), "") << "a refused upload answered the open dialog";
}

// The body goes over a raw socket: the client library's own copies of 64 MB are slow
// enough under a sanitizer for the server's read timeout to end the request first.
TEST_F(BrowserModeTest, BodiesOverTheLimitAre413AndChangeNothing) {
  ASSERT_EQ(Upload("earlier.png", "\x89PNG\r\n\x1a\n"), 200);
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::string oversized = TermJson();
  oversized.insert(1, kLimit + 1 - oversized.size(), ' ');  // still a valid call, one byte too long
  for (const char* target : {"/api/call/CreateTerm", "/api/upload?name=huge.png"}) {
    RawConnection conn(port_);
    ASSERT_TRUE(
        conn.Send(fmt::format("POST {} HTTP/1.1\r\nHost: {}\r\nAuthorization: Bearer {}\r\n"
                              "Content-Length: {}\r\nConnection: close\r\n\r\n",
                              target, Self(), token_, oversized.size())));
    ASSERT_TRUE(conn.Send(oversized)) << target;
    const auto answer = conn.ReadToEnd(kDeadline);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(StatusOf(*answer), 413) << target << "\n" << *answer;
  }
  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array());
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), (data_ / "assets" / "logo.png").string())
      << "the earlier upload no longer answers the open dialog";
  EXPECT_FALSE(fs::exists(UploadDir() / "huge.png"));
}

// Whatever name the page sends, the upload lands in its own folder under the last
// part of that name.
TEST_F(BrowserModeTest, UploadNameCannotPlaceTheFileOutsideItsFolder) {
  const std::string outside = (tmp_.path() / "escaped.png").string();
  std::string absolute;  // the outside path, escaped for the query
  for (char c : outside) {
    absolute += c == '/' ? std::string("%2F") : c == '\\' ? std::string("%5C") : std::string(1, c);
  }
  const struct {
    std::string encoded_name;
    std::string lands_as;
  } kCases[] = {
      {"..%5C..%5Cevil%5Clogo.png", "logo.png"},
      {"%2e%2e%2f%2e%2e%2fevil%2fseal.png", "seal.png"},
      {"..%2F..%2Fevil%5C..%2Fmixed.png", "mixed.png"},
      {absolute, "escaped.png"},
      {"C%3A%5CUsers%5Cama%5Cphoto.jpg", "photo.jpg"},
      {"evil%2F..", "upload"},
      {"..", "upload"},
      {"", "upload"},
      {"line%0Abreak%00.png", "linebreak.png"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = "bytes for " + c.encoded_name;
    ASSERT_EQ(Upload(c.encoded_name, bytes), 200) << c.encoded_name;
    const fs::path dir = UploadDir();
    ASSERT_FALSE(dir.empty());
    std::ifstream in(dir / c.lands_as, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << c.encoded_name;
    for (const auto& e : fs::recursive_directory_iterator(uploads_tmp_)) {
      EXPECT_TRUE(e.path() == dir || e.path().parent_path() == dir) << c.encoded_name << ": " << e.path();
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(tmp_.path() / "evil"));
  EXPECT_FALSE(fs::exists(uploads_tmp_ / "evil"));
}

// A client that stops in the middle of its request holds a worker only until the
// read times out, and others are served meanwhile.
TEST_F(BrowserModeTest, UnfinishedRequestsAreTimedOutWhileOthersAreServed) {
  RawConnection in_headers(port_), in_body(port_);
  ASSERT_TRUE(in_headers.Send(fmt::format("GET / HTTP/1.1\r\nHost: {}\r\nAccept: te", Self())));
  ASSERT_TRUE(
      in_body.Send(fmt::format("POST /api/call/CreateTerm HTTP/1.1\r\nHost: {}\r\nAuthorization: Bearer "
                               "{}\r\nContent-Length: 1000\r\n\r\n[{{\"AcademicYear\"",
                               Self(), token_)));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array());
    auto page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
  }
  EXPECT_TRUE(in_headers.Waiting() && in_body.Waiting()) << "the others waited for the unfinished requests";

  for (RawConnection* conn : {&in_headers, &in_body}) {
    const auto answer = conn->ReadToEnd(30s);
    ASSERT_TRUE(answer) << "an unfinished request kept its connection open";
    EXPECT_NE(StatusOf(*answer), 200) << *answer;
  }
  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array());
}

// The page sends its calls in parallel; each runs on a server thread of its own,
// here while a class's cards are drawn ahead on other cores for the ZIP.
TEST_F(BrowserModeTest, ParallelCallsAreServedWhileCardsAreDrawnAhead) {
  // A 4×4 PNG for the school's logo, drawn on every card at once.
  static const std::string kLogo(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04\x08"
      "\x02"
      "\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\x38\x60\x60\x00\x47\x0c\xc4"
      "\x71"
      "\x00\xdd\x43\x12\x01\x68\x74\x0d\xce\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      73);
  ASSERT_EQ(Upload("crest.png", kLogo), 200);
  Json settings = Ok("GetSettings", Json::array());
  settings["School"]["LogoPath"] = Ok("PickAndSaveImage", {"logo"});
  Ok("SaveSettings", Json::array({settings}));
  Ok("CreateTerm", Json::parse(TermJson()));
  Ok("SetCurrentTerm", {"2025/2026 Term 1"});
  std::string sheet = "StudentID,StudentName,ClassScore,ExamScore\n";
  for (int i = 1; i <= 6; ++i) sheet += fmt::format("S{},Learner {},{},{}\n", i, i, 20 + i, 40 + i);
  Ok("CommitImport", {sheet, "JHS 1", "Mathematics", "", true});

  constexpr int kClients = 6;
  std::mutex failures_mu;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port_);
      client.set_read_timeout(30s);
      const auto call = [&](const std::string& op, const Json& args) {
        auto res = client.Post("/api/call/" + op, Auth(), args.dump(), "application/json");
        if (res && res->status == 200) return;
        std::lock_guard lock(failures_mu);
        failures.push_back(op + ": " + (res ? res->body : httplib::to_string(res.error())));
      };
      for (int round = 0; round < 4; ++round) {
        switch (c % 3) {
          case 0:
            call("GenerateClassReportCardsZip", {"JHS 1"});
            break;
          case 1:
            call("SaveStudentTermMeta", {{{"StudentID", fmt::format("S{}", c)}, {"DaysPresent", round}}});
            call("GetReportCard", {fmt::format("S{}", c)});
            break;
          case 2:
            call("GetClassSummary", {"JHS 1"});
            call("GetSettings", Json::array());
            break;
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_THAT(failures, IsEmpty());

  std::vector<fs::path> exports;
  for (const auto& e : fs::directory_iterator(data_ / "exports")) exports.push_back(e.path());
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].extension(), ".zip");
  std::ifstream zip(exports[0], std::ios::binary);
  std::string magic(4, '\0');
  zip.read(magic.data(), 4);
  EXPECT_EQ(magic, "PK\x03\x04");
}

TEST_F(BrowserModeTest, UploadAnswersTheNextOpenDialogOnce) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes += std::string("\0\xff\x7f binary", 10);
  // The page's file name cannot place the upload anywhere: only its last part is kept.
  ASSERT_EQ(Upload("..%2F..%2Fevil%2Flogo.PNG", bytes), 200);

  const Json saved = Ok("PickAndSaveImage", {"logo"});
  const fs::path want = data_ / "assets" / "logo.png";
  EXPECT_EQ(saved, want.string());
  std::ifstream in(want, std::ios::binary);
  const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copied, bytes);

  // Nothing pending: the open dialog answers as a cancel.
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), "");

  std::vector<fs::path> kept;
  for (const auto& e : fs::recursive_directory_iterator(uploads_tmp_)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 2u);  // the private upload folder and the one file in it
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept[0].parent_path(), uploads_tmp_);
  EXPECT_THAT(kept[0].filename().string(), StartsWith("radaruv-ruro-upload-"));
  EXPECT_EQ(kept[1], kept[0] / "logo.PNG");
  EXPECT_FALSE(fs::exists(tmp_.path() / "evil"));
  EXPECT_FALSE(fs::exists(data_ / "evil"));
}

TEST_F(BrowserModeTest, UploadOfAnotherKindIsRefusedByTheOperation) {
  ASSERT_EQ(Upload("marks.csv", "StudentID\n"), 200);
  EXPECT_EQ(Call("PickAndSaveImage", R"(["logo"])"),
            std::make_pair(400, std::string(R"({"error":"please choose a PNG or JPG image"})")));
  EXPECT_FALSE(fs::exists(data_ / "assets" / "logo.png"));
}

TEST_F(BrowserModeTest, PageReadyIsHeardOnlyWithTheTokenAndKeepsServing) {
  auto refused = client_->Post("/api/ready", R"({"startupError": ""})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // A server that was not started to be checked just goes on serving.
  for (const char* body :
       {R"({"startupError": ""})", R"({"startupError": "no such table: terms"})", "junk"}) {
    auto ready = client_->Post("/api/ready", Auth(), body, "application/json");
    ASSERT_TRUE(ready) << body;
    EXPECT_EQ(ready->status, 200) << body;
  }
  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array());
}

TEST_F(BrowserModeTest, UploadWithoutTokenIsRefused) {
  auto res = client_->Post("/api/upload?name=logo.png", "x", "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), "") << "a refused upload answered the open dialog";
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every byte but the letters, digits and "-._~" as %XX, as the page's encodeURIComponent does for these
// names.
std::string Encoded(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || std::string_view("-._~").find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

TEST_F(BrowserModeTest, SavedExportsDownloadWhole) {
  ASSERT_EQ(Call("CreateTerm", TermJson()).first, 200);
  ASSERT_EQ(Call("SetCurrentTerm", R"(["2025/2026 Term 1"])").first, 200);
  const std::string saved = Ok("DownloadScoreTemplate", {"JHS 1", "Mathematics", "csv"});
  ASSERT_EQ(fs::path(saved).parent_path(), data_ / "exports");
  const std::string template_name = fs::path(saved).filename().string();

  std::string large(300 << 10, '\0');  // more than one piece of the stream
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
  // A name Windows allows too: it refuses a double quote in a file name.
  WriteExport("Ɛkua's cards 100%.pdf", "%PDF-1.4 cards");
  WriteExport("JHS 1 Report Cards.ZIP", large);
  WriteExport("JHS 1 workbook.xlsx", "PK workbook");
  WriteExport("notes", "");
  static const struct {
    std::string name;
    std::string type;
    std::string disposition;
  } kCases[] = {
      {template_name, "text/csv; charset=utf-8",
       fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", template_name,
                   Encoded(template_name))},
      {"Ɛkua's cards 100%.pdf", "application/pdf",
       R"(attachment; filename="_kua's cards 100%.pdf"; filename*=UTF-8''%C6%90kua%27s%20cards%20100%25.pdf)"},
      {"JHS 1 Report Cards.ZIP", "application/zip",
       R"(attachment; filename="JHS 1 Report Cards.ZIP"; filename*=UTF-8''JHS%201%20Report%20Cards.ZIP)"},
      {"JHS 1 workbook.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       R"(attachment; filename="JHS 1 workbook.xlsx"; filename*=UTF-8''JHS%201%20workbook.xlsx)"},
      {"notes", "application/octet-stream", R"(attachment; filename="notes"; filename*=UTF-8''notes)"},
  };
  for (const auto& c : kCases) {
    auto res = Download(Encoded(c.name));
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(res->body, ReadBytes(data_ / "exports" / ruro::platform::FromUtf8(c.name))) << c.name;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.name;
    // Read raw: this client decodes %XX in header values.
    const std::string raw =
        Raw(fmt::format("GET /api/download/{}?token={} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n",
                        Encoded(c.name), token_, Self()));
    EXPECT_NE(raw.find("\r\nContent-Disposition: " + c.disposition + "\r\n"), std::string::npos)
        << c.name << "\n"
        << raw.substr(0, raw.find("\r\n\r\n"));
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store") << c.name;
  }
  EXPECT_EQ(ReadBytes(data_ / "exports" / "JHS 1 Report Cards.ZIP").size(), large.size());
  // The page's calls carry the token as a header; a download accepts that too.
  auto by_header = client_->Get("/api/download/" + Encoded(template_name), Auth());
  ASSERT_TRUE(by_header);
  EXPECT_EQ(by_header->status, 200);
  EXPECT_EQ(by_header->body, ReadBytes(saved));
}

TEST_F(BrowserModeTest, DownloadsAreRefusedLikeEveryOtherRequest) {
  WriteExport("cards.pdf", "%PDF-1.4 secret cards");
  static const struct {
    const char* what;
    std::string query;  // "{token}" is filled in
    httplib::Headers headers;
    int status;
  } kCases[] = {
      {"no token", "", {}, 401},
      {"wrong token", "?token=00000000000000000000000000000000", {}, 401},
      {"token with a tail", "?token={token}0", {}, 401},
      {"token under another name", "?access={token}", {}, 401},
      {"wrong header", "", {{"Authorization", "Bearer 00000000000000000000000000000000"}}, 401},
      {"foreign origin", "?token={token}", {{"Origin", "http://evil.example"}}, 403},
      {"foreign host", "?token={token}", {{"Host", "evil.example"}}, 403},
  };
  for (const auto& c : kCases) {
    std::string query = c.query;
    if (auto at = query.find("{token}"); at != std::string::npos) query.replace(at, 7, token_);
    auto res = client_->Get("/api/download/cards.pdf" + query, c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << c.what;
  }
}

// Only a file directly in the exports folder is ever served, however its name is
// spelt. The paths go over a raw socket, since a client library may tidy them up first.
TEST_F(BrowserModeTest, DownloadsServeNothingOutsideTheExportsFolder) {
  ASSERT_EQ(Call("CreateTerm", TermJson()).first, 200);  // the database holds a record
  WriteExport("cards.pdf", "%PDF-1.4");
  fs::create_directories(data_ / "exports" / "inner");
  std::ofstream(data_ / "exports" / "inner" / "secret.pdf") << "secret inner";
  std::ofstream(data_ / "secret.txt") << "secret beside";
  const std::string db = Encoded((data_ / "radaruv-ruro.db").string());
  std::vector<std::string> names = {
      "..%2Fradaruv-ruro.db",
      "%2E%2E%2Fradaruv-ruro.db",
      "../radaruv-ruro.db",
      "..%5Cradaruv-ruro.db",
      "..%5C..%5Csecret.txt",
      "inner%2Fsecret.pdf",
      "inner%5Csecret.pdf",
      "inner/secret.pdf",
      "inner",
      "..",
      ".",
      "",
      db,
      "%2F" + db,
      "missing.pdf",
      "cards.pdf%00.txt",
      "cards.pdf%2F",
  };
#ifndef _WIN32
  // A link inside the folder that leads out of it.
  fs::create_symlink(data_ / "secret.txt", data_ / "exports" / "link.pdf");
  fs::create_directory_symlink(data_, data_ / "exports" / "up");
  names.insert(names.end(), {"link.pdf", "up%2Fsecret.txt"});
#endif
  for (const std::string& name : names) {
    const std::string answer =
        Raw(fmt::format("GET /api/download/{}?token={} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n",
                        name, token_, Self()));
    EXPECT_EQ(StatusOf(answer), 404) << name << "\n" << answer;
    EXPECT_EQ(answer.find("secret"), std::string::npos) << name;
    EXPECT_EQ(answer.find("SQLite format"), std::string::npos) << name;
  }
  auto res = Download("cards.pdf");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << "the folder's own file is still served";
}

// A backup leaves the computer as a download and comes back as an upload.
TEST_F(BrowserModeTest, ABackupCopyDownloadsAndRestoresFromItsUpload) {
  ASSERT_EQ(Call("CreateTerm", TermJson()).first, 200);
  const std::string saved = Ok("SaveBackupCopy", Json::array());
  const std::string name = fs::path(saved).filename().string();
  EXPECT_EQ(fs::path(saved).parent_path(), data_ / "exports");
  EXPECT_THAT(name, StartsWith("radaruv Ruro backup "));
  auto copy = Download(Encoded(name));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->status, 200);
  EXPECT_EQ(copy->get_header_value("Content-Type"), "application/zip");

  ASSERT_EQ(Call("CreateTerm",
                 R"([{"AcademicYear":"2025/2026","Label":"Term 2","VacationDate":"","ReopeningDate":""}])")
                .first,
            200);
  ASSERT_EQ(Ok("ListTerms", Json::array()).size(), 2u);
  ASSERT_EQ(Upload("backup.zip", copy->body), 200);
  EXPECT_EQ(Ok("RestoreBackupFromFile", Json::array()), nullptr);
  const Json terms = Ok("ListTerms", Json::array());
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_EQ(terms[0]["Label"], "Term 1");
}

// Stopping by signal closes the database cleanly, even with the page's keep-alive
// connection still open, and removes the uploads.
class StopSignalTest : public BrowserModeTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, ExitsCleanly) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no SIGINT or SIGTERM to send; its console stop events do not reach a "
                  "child reliably under Wine";
#else
  client_->set_keep_alive(true);
  ASSERT_EQ(Call("CreateTerm", TermJson()).first, 200);
  ASSERT_EQ(Call("SetCurrentTerm", R"(["2025/2026 Term 1"])").first, 200);
  ASSERT_EQ(Upload("logo.png", "png"), 200);

  child_->Signal(GetParam());
  EXPECT_EQ(child_->Wait(), 0) << child_->err();
  EXPECT_EQ(child_->err(), "");
  client_.reset();

  const fs::path db_path = data_ / "radaruv-ruro.db";
  EXPECT_FALSE(fs::exists(db_path.string() + "-journal"));
  auto db = ruro::store::Open(db_path.string());
  ASSERT_TRUE(db) << db.error().message();
  auto current = (*db)->CurrentTerm();
  ASSERT_TRUE(current && *current);
  EXPECT_EQ((*current)->Key, "2025/2026 Term 1");
  EXPECT_TRUE(fs::is_empty(uploads_tmp_)) << "uploads left behind";
#endif
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT), [](const auto& info) {
  return std::string(info.param == SIGTERM ? "TERM" : "INT");
});

// A stop that arrives just after the announcement, before the server loop runs,
// used to be dropped and left the program serving. The window is narrow, so try often.
TEST(StopRaceTest, SignalRightAfterTheAnnouncementIsNotLost) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no SIGTERM to send; its console stop events do not reach a child reliably "
                  "under Wine";
#else
  for (int attempt = 0; attempt < 30; ++attempt) {
    TempDir tmp{"browser-"};
    Child child({"--serve", "--port", "0", "--data-dir", (tmp.path() / "data").string()});
    ASSERT_TRUE(child.ReadLine()) << child.err();
    child.Signal(SIGTERM);
    ASSERT_EQ(child.Wait(), 0) << "attempt " << attempt;
  }
#endif
}

TEST_F(BrowserModeTest, BusyPortStopsASecondServer) {
  TempDir other{"browser-"};
  Child second({"--serve", "--port", std::to_string(port_), "--data-dir", (other.path() / "data").string()});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(second.err(), fmt::format("Error: listen on 127.0.0.1:{}: port in use\n", port_));
  EXPECT_EQ(second.out(), "");
}

// However it is started, the program listens on 127.0.0.1 alone: no other address,
// no IPv6 socket, so nothing beyond this machine can reach it.
TEST(LoopbackOnlyTest, EveryWayOfStartingListensOn127001Only) {
  const std::string port = std::to_string(test_platform::FreePort());
  static const std::regex kServing(R"(radaruv Ruro is serving at http://127\.0\.0\.1:([0-9]+)/\?token=)");
  const struct {
    std::vector<std::string> args;  // the data folder is added
    std::vector<std::string> env;
  } kCases[] = {
      {{"--serve", "--port", "0"}, {}},
      {{"--port", "0", "--serve"}, {}},
      {{"--serve", "--port", port}, {}},
  // Windows always has a display.
#ifndef _WIN32
      {{"--port", "0"}, {"DISPLAY=", "WAYLAND_DISPLAY="}},  // no display: browser mode by itself
#endif
  };
  for (const auto& c : kCases) {
    const std::string what = fmt::format("{}", fmt::join(c.args, " "));
    TempDir tmp{"browser-"};
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", (tmp.path() / "data").string()});
    Child child(args, c.env);
    ASSERT_TRUE(child.started()) << what;
    const auto line = child.ReadLine();
    ASSERT_TRUE(line) << what << ": " << child.err();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*line, m, kServing)) << what << ": " << *line;
    const int bound = std::stoi(m[1].str());
    EXPECT_EQ(test_platform::ListeningAddresses(child.pid(), bound),
              std::vector<std::string>{fmt::format("0100007F:{:04X}", bound)})
        << what;
  }
}

TEST(CommandLineTest, ExitStatusAndOutput) {
  TempDir tmp{"browser-"};
  const std::string data = (tmp.path() / "data").string();
  static const struct {
    std::vector<std::string> args;
    int status;
    std::string out_prefix;
    std::string err_prefix;
  } kCases[] = {
      {{"--version"}, 0, "radaruv Ruro " RURO_VERSION "\n", ""},
      {{"--help"}, 0, "Usage: radaruv-ruro [--serve] [--port N] [--data-dir DIR] [--exit-when-ready]\n", ""},
      {{"--serve", "--exit-when-ready"},
       2,
       "",
       "radaruv-ruro: --exit-when-ready needs the desktop window, not --serve\n"},
      {{"--serve", "--port", "abc"}, 2, "", "radaruv-ruro: --port takes a number from 0 to 65535, not abc\n"},
      {{"--serve", "--port", "-1"}, 2, "", "radaruv-ruro: --port takes a number from 0 to 65535, not -1\n"},
      {{"--serve", "--port", "65536"},
       2,
       "",
       "radaruv-ruro: --port takes a number from 0 to 65535, not 65536\n"},
      {{"--serve", "--port", "80x"}, 2, "", "radaruv-ruro: --port takes a number from 0 to 65535, not 80x\n"},
      {{"--serve", "--port", ""}, 2, "", "radaruv-ruro: --port takes a number from 0 to 65535, not \n"},
      {{"--serve", "--port"}, 2, "", "radaruv-ruro: --port needs a value\n"},
      {{"--data-dir"}, 2, "", "radaruv-ruro: --data-dir needs a value\n"},
      {{"--serve", "--verbose"}, 2, "", "radaruv-ruro: unknown argument --verbose\n"},
      // No option chooses the address: browser mode is for this machine alone.
      {{"--serve", "--host", "0.0.0.0"}, 2, "", "radaruv-ruro: unknown argument --host\n"},
      {{"--serve", "--port", "0.0.0.0:8080"},
       2,
       "",
       "radaruv-ruro: --port takes a number from 0 to 65535, not 0.0.0.0:8080\n"},
  };
  for (const auto& c : kCases) {
    const std::string what = fmt::format("{}", fmt::join(c.args, " "));
    std::vector<std::string> args = c.args;
    // A data folder after a bad argument must never be created: the run stops first.
    if (c.args.back() != "--port" && c.args.back() != "--data-dir") {
      args.insert(args.end(), {"--data-dir", data});
    }
    Child child(args);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Wait(), c.status) << what;
    EXPECT_THAT(child.out(), StartsWith(c.out_prefix)) << what;
    if (c.out_prefix.empty()) {
      EXPECT_EQ(child.out(), "") << what;
    }
    EXPECT_THAT(child.err(), StartsWith(c.err_prefix)) << what;
    if (c.status == 2) {
      EXPECT_THAT(child.err(), HasSubstr("Usage: radaruv-ruro")) << what;
    }
    if (c.err_prefix.empty()) {
      EXPECT_EQ(child.err(), "") << what;
    }
    EXPECT_FALSE(fs::exists(data)) << what;
  }
}

TEST(CommandLineTest, DataFolderThatCannotBeCreated) {
  TempDir tmp{"browser-"};
  const fs::path file = tmp.path() / "plain-file";
  std::ofstream(file) << "not a folder";
  const std::string data = (file / "data").string();
  Child child({"--serve", "--port", "0", "--data-dir", data});
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_THAT(child.err(), StartsWith(fmt::format("radaruv Ruro: could not create app data folder {}: ",
                                                  ruro::Quote(data))));
  EXPECT_EQ(child.out(), "") << "it announced a server it never started";
}

TEST(BrowserDialogsTest, SaveAnswersTheExportsFolder) {
  TempDir tmp{"browser-"};
  const fs::path data = tmp.path() / "data";
  ruro::shell::BrowserDialogs dialogs(ruro::platform::ToUtf8(data));
  static const struct {
    const char* default_name;
    const char* want;  // nullptr: any name, as long as it stays in the folder
  } kCases[] = {
      {"JHS 1A report cards.pdf", "JHS 1A report cards.pdf"},
      {"Order of merit JHS 1A 2025-2026 Term 1.pdf", "Order of merit JHS 1A 2025-2026 Term 1.pdf"},
      {"../../cards.zip", "cards.zip"},
      {"..\\..\\cards.zip", "cards.zip"},
      {"..", nullptr},
      {"", nullptr},
  };
  for (const auto& c : kCases) {
    auto path = dialogs.SaveFile({"Save", c.default_name, {}});
    ASSERT_TRUE(path) << c.default_name << ": " << path.error().message();
    if (c.want != nullptr) {
      EXPECT_EQ(*path, (data / "exports" / c.want).string()) << c.default_name;
    } else {
      EXPECT_EQ(fs::path(*path).parent_path(), data / "exports") << c.default_name;
      EXPECT_NE(fs::path(*path).filename(), "..") << c.default_name;
    }
  }
  EXPECT_TRUE(fs::is_directory(data / "exports"));
  // The save dialog of browser mode never creates the file itself.
  EXPECT_TRUE(fs::is_empty(data / "exports"));
}

TEST(BrowserDialogsTest, SaveFailsWhenTheExportsFolderCannotBeMade) {
  TempDir tmp{"browser-"};
  const fs::path file = tmp.path() / "plain-file";
  std::ofstream(file) << "not a folder";
  ruro::shell::BrowserDialogs dialogs(ruro::platform::ToUtf8(file));
  auto path = dialogs.SaveFile({"Save", "cards.pdf", {}});
  ASSERT_FALSE(path);
  EXPECT_THAT(path.error().message(), StartsWith("create exports folder: "));
}

}  // namespace
