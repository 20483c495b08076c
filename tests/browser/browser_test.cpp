// Browser mode end to end: the real program is started on a temporary data folder
// and driven over loopback HTTP the way the page drives it, including the requests
// a foreign page or a rebinding DNS name would send.
#include "shell/browser.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "store/db.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto kDeadline = 10s;

// A folder of its own under the test's scratch folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const char* root = std::getenv("RURO_TEST_TMP");
    std::string pattern =
        ((root != nullptr && *root != '\0') ? fs::path(root) : fs::temp_directory_path()) / "browser-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The program as a child process with its standard output and error read through
// pipes. The destructor kills and reaps a child still running, so a failed test
// leaves no server behind.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {}) {
    // Everything exec needs is built before fork: only async-signal-safe calls after it.
    std::vector<std::string> argv_text = {RURO_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extra_env;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);  // the first of a name wins
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }

  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void Signal(int sig) { kill(pid_, sig); }

  // The first line of standard output without its newline; nullopt when the
  // output ends or the deadline passes first.
  std::optional<std::string> ReadLine() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (out_.find('\n') == std::string::npos) {
      if (!ReadSome(out_fd_, out_, deadline)) return std::nullopt;
    }
    const std::size_t end = out_.find('\n');
    std::string line = out_.substr(0, end);
    out_.erase(0, end + 1);
    return line;
  }

  // Reads both outputs to their end and reaps the child: its exit status, or
  // 128 + the signal that ended it; nullopt when it runs past the deadline.
  std::optional<int> Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (ReadSome(out_fd_, out_, deadline)) {
    }
    while (ReadSome(err_fd_, err_, deadline)) {
    }
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

  // What was read so far and not taken by ReadLine.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Appends what fd has; false at its end or at the deadline.
  static bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      into.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_, err_;
};

// One running server on a fresh data folder, and helpers to call it as the page does.
class BrowserModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    data_ = tmp_.path() / "data";
    uploads_tmp_ = tmp_.path() / "tmp";
    fs::create_directories(uploads_tmp_);
    child_.emplace(std::vector<std::string>{"--serve", "--port", "0", "--data-dir", data_.string()},
                   std::vector<std::string>{"TMPDIR=" + uploads_tmp_.string()});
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

  static std::string TermJson() {
    return R"([{"AcademicYear":"2025/2026","Label":"Term 1","VacationDate":"2025-12-18",)"
           R"("ReopeningDate":"2026-01-13"}])";
  }

  TempDir tmp_;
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
  // The page itself is also refused to a rebinding name, though it needs no token.
  auto page = client_->Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);

  EXPECT_EQ(Ok("ListTerms", Json::array()), Json::array()) << "a refused CreateTerm created a term";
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
      {"/src/style.css", "text/css; charset=utf-8", ""},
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

TEST_F(BrowserModeTest, UploadWithoutTokenIsRefused) {
  auto res = client_->Post("/api/upload?name=logo.png", "x", "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(Ok("PickAndSaveImage", {"logo"}), "") << "a refused upload answered the open dialog";
}

// Stopping by signal closes the database cleanly, even with the page's keep-alive
// connection still open, and removes the uploads.
class StopSignalTest : public BrowserModeTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, ExitsCleanly) {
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
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A stop that arrives just after the announcement, before the server loop runs,
// used to be dropped and left the program serving. The window is narrow, so try often.
TEST(StopRaceTest, SignalRightAfterTheAnnouncementIsNotLost) {
  for (int attempt = 0; attempt < 30; ++attempt) {
    TempDir tmp;
    Child child({"--serve", "--port", "0", "--data-dir", (tmp.path() / "data").string()});
    ASSERT_TRUE(child.ReadLine()) << child.err();
    child.Signal(SIGTERM);
    ASSERT_EQ(child.Wait(), 0) << "attempt " << attempt;
  }
}

TEST_F(BrowserModeTest, BusyPortStopsASecondServer) {
  TempDir other;
  Child second({"--serve", "--port", std::to_string(port_), "--data-dir", (other.path() / "data").string()});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(second.err(), fmt::format("Error: listen on 127.0.0.1:{}: port in use\n", port_));
  EXPECT_EQ(second.out(), "");
}

TEST(CommandLineTest, ExitStatusAndOutput) {
  TempDir tmp;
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
  TempDir tmp;
  const fs::path file = tmp.path() / "plain-file";
  std::ofstream(file) << "not a folder";
  const std::string data = (file / "data").string();
  Child child({"--serve", "--port", "0", "--data-dir", data});
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_THAT(child.err(),
              StartsWith(fmt::format("radaruv Ruro: could not create app data folder \"{}\": ", data)));
  EXPECT_EQ(child.out(), "") << "it announced a server it never started";
}

TEST(BrowserDialogsTest, SaveAnswersTheExportsFolder) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  ruro::shell::BrowserDialogs dialogs(data);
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
  TempDir tmp;
  const fs::path file = tmp.path() / "plain-file";
  std::ofstream(file) << "not a folder";
  ruro::shell::BrowserDialogs dialogs(file);
  auto path = dialogs.SaveFile({"Save", "cards.pdf", {}});
  ASSERT_FALSE(path);
  EXPECT_THAT(path.error().message(), StartsWith("create exports folder: "));
}

}  // namespace
