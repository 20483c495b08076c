// The Windows window end to end, under Wine: the real window code and its App run
// on a thread of the test against the test runtime (fake_webview2, loaded as
// WebView2Loader.dll from beside this program), and the test plays the page:
// it asks for the page's files, sends bridge calls and reads the answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_webview2.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"
#include "shell/desktop.hpp"
#include "shell/page_files.hpp"
#include "support/test_platform.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ruro::platform::Narrow;
using ruro::platform::Widen;
using ruro::test_platform::TempDir;
using ::testing::HasSubstr;

// Every wait for the window is bounded; generous, for Wine on a busy machine.
constexpr DWORD kWaitMs = 30000;
const std::wstring kHost = L"https://app.ruro.example/";
constexpr char kDatabaseFile[] = "radaruv-ruro.db";

// RunDesktop on a thread of its own, which becomes the window's thread.
class DesktopRun {
 public:
  DesktopRun(const std::string& data_dir, bool exit_when_ready) {
    FakeWebView2_Reset();
    auto done = std::make_shared<std::promise<int>>();
    status_ = done->get_future();
    thread_ = std::thread([options = ruro::shell::DesktopOptions{data_dir, exit_when_ready}, done] {
      char name[] = "window_test";
      char* argv[] = {name, nullptr};
      done->set_value(ruro::shell::RunDesktop(1, argv, options));
    });
  }
  DesktopRun(const DesktopRun&) = delete;
  DesktopRun& operator=(const DesktopRun&) = delete;
  // A test that failed half-way still closes its window, so the next one starts alone.
  ~DesktopRun() {
    if (!thread_.joinable()) return;
    FakeWebView2State state;
    FakeWebView2_GetState(&state);
    if (state.parent != nullptr) PostMessageW(state.parent, WM_CLOSE, 0, 0);
    Wait();
  }

  // RunDesktop's status, or nothing when it did not return in time (its thread is then abandoned).
  std::optional<int> Wait() {
    if (!thread_.joinable()) return result_;
    if (status_.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready) {
      ADD_FAILURE() << "RunDesktop did not return";
      thread_.detach();
      return std::nullopt;
    }
    thread_.join();
    result_ = status_.get();
    return result_;
  }

 private:
  std::thread thread_;
  std::future<int> status_;
  std::optional<int> result_;
};

struct Navigation {
  HWND window = nullptr;
  std::wstring uri;
};

std::optional<Navigation> WaitNavigated() {
  Navigation nav;
  wchar_t uri[512] = {};
  if (FakeWebView2_WaitNavigated(kWaitMs, &nav.window, uri, std::size(uri)) != S_OK) return std::nullopt;
  nav.uri = uri;
  return nav;
}

struct Response {
  bool handled = false;
  int status = 0;
  std::string content_type;
  std::string body;
};

// The value of the Content-Type line of "Name: value\r\n..." headers.
std::string ContentType(std::wstring_view headers) {
  const std::string text = Narrow(headers);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (colon == std::string::npos || name != "content-type") continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::optional<Response> Request(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  FakeWebView2Response raw;
  if (FakeWebView2_Request(uri.c_str(), context, kWaitMs, &raw) != S_OK) return std::nullopt;
  Response response{raw.handled != 0, raw.status, ContentType(raw.headers),
                    std::string(reinterpret_cast<const char*>(raw.body), raw.body_size)};
  FakeWebView2_FreeResponse(&raw);
  return response;
}

// chrome.webview.postMessage(text) from the page; as_string false posts it as an object.
bool PageSays(const std::wstring& text, bool as_string = true) {
  return FakeWebView2_PageMessage(text.c_str(), as_string ? 1 : 0, kWaitMs) == S_OK;
}
bool PageSays(std::string_view utf8) {
  return PageSays(Widen(utf8));
}

// The JSON the window posted to the page, in arrival order; answers come back in
// any order, so those not asked for yet are set aside.
class PostedToPage {
 public:
  std::optional<Json> AnswerTo(std::int64_t id) {
    for (auto it = early_.begin(); it != early_.end(); ++it) {
      if ((*it)["id"] == id) {
        Json answer = std::move(*it);
        early_.erase(it);
        return answer;
      }
    }
    while (std::optional<Json> next = Next(kWaitMs)) {
      if ((*next)["id"] == id) return next;
      early_.push_back(std::move(*next));
    }
    return std::nullopt;
  }
  // Whatever has come besides the answers taken.
  std::vector<Json> Others() {
    while (std::optional<Json> next = Next(0)) early_.push_back(std::move(*next));
    return early_;
  }

 private:
  static std::optional<Json> Next(DWORD timeout_ms) {
    wchar_t* text = nullptr;
    if (FakeWebView2_NextPosted(timeout_ms, &text) != S_OK) return std::nullopt;
    const std::string utf8 = Narrow(text);
    CoTaskMemFree(text);
    Json json = Json::parse(utf8, nullptr, false);
    EXPECT_TRUE(json.is_object()) << "the window posted " << utf8;
    return json.is_object() ? json : Json::object();
  }

  std::vector<Json> early_;
};

std::string CallJson(std::int64_t id, std::string_view name, const Json& args = Json::array()) {
  return Json{{"id", id}, {"name", name}, {"args", args}}.dump();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine creates no window without an X display (CI runs this suite under xvfb-run).
    HWND probe =
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) GTEST_SKIP() << "no display to open a window on (error " << GetLastError() << ")";
    DestroyWindow(probe);
    ASSERT_FALSE(data_.path().empty());
  }

  void Start(const std::string& data_dir, bool exit_when_ready = false) {
    run_.emplace(data_dir, exit_when_ready);
  }

  // Closes the window as its close button does; RunDesktop's status.
  std::optional<int> Close(HWND window) {
    EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    return run_->Wait();
  }

  // What holds after every run: the web view closed and let go of its handlers,
  // the window released every runtime object, and never called from another thread.
  static void ExpectCleanEnd() {
    FakeWebView2State state;
    FakeWebView2_GetState(&state);
    if (state.controllers > 0) {
      EXPECT_EQ(state.closed, 1) << "the controller was not closed";
    }
    EXPECT_EQ(state.handlers, 0) << "handlers still held after Close";
    EXPECT_EQ(state.live_objects, 0) << "runtime objects still referenced after RunDesktop returned";
    EXPECT_EQ(state.wrong_thread_calls, 0)
        << "called from another thread than the window's, first: " << Narrow(state.wrong_thread_call);
  }

  TempDir data_{"window-"};
  std::optional<DesktopRun> run_;
  PostedToPage posted_;
};

TEST_F(WindowTest, OpensItsWindowAndShowsThePage) {
  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav) << "the window never navigated";
  EXPECT_EQ(Narrow(nav->uri), "https://app.ruro.example/index.html");
  const HWND window = nav->window;
  ASSERT_TRUE(IsWindow(window));

  wchar_t text[64] = {};
  GetClassNameW(window, text, std::size(text));
  EXPECT_EQ(Narrow(text), "radaruv-ruro-window");
  GetWindowTextW(window, text, std::size(text));
  EXPECT_EQ(Narrow(text), "radaruv Ruro");
  EXPECT_TRUE(IsWindowVisible(window));

  // 1280×800 of client area at the monitor's scale where the screen has room for
  // it; on a smaller screen (a 1366×768 laptop; Wine's 1024×768 without a display)
  // the whole client area still lies on the screen's work area.
  const UINT dpi = GetDpiForWindow(window);
  const int width = MulDiv(1280, static_cast<int>(dpi), 96), height = MulDiv(800, static_cast<int>(dpi), 96);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  RECT client{}, on_screen{};
  GetClientRect(window, &client);
  on_screen = client;
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&on_screen), 2);
  const auto where = ::testing::Message()
                     << "at " << dpi << " DPI; client area " << client.right << "x" << client.bottom << " at "
                     << on_screen.left << "," << on_screen.top << "; work area " << work.right - work.left
                     << "x" << work.bottom - work.top;
  if (width <= work.right - work.left && height <= work.bottom - work.top) {
    EXPECT_EQ(client.right, width) << where;
    EXPECT_EQ(client.bottom, height) << where;
  } else {
    RECT inside{};
    EXPECT_TRUE(IntersectRect(&inside, &on_screen, &work) && EqualRect(&inside, &on_screen))
        << "part of the page is off the screen's work area, " << where;
  }

  // The window's own background, seen before the page draws, is the page's dark blue.
  LOGBRUSH brush{};
  const auto hbrush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  ASSERT_EQ(GetObjectW(hbrush, sizeof brush, &brush), static_cast<int>(sizeof brush));
  EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(brush.lbColor, RGB(27, 38, 54));

  FakeWebView2State state;
  FakeWebView2_GetState(&state);
  EXPECT_EQ(state.environments, 1);
  EXPECT_EQ(state.parent, window);
  ASSERT_EQ(state.background_set, 1);
  EXPECT_EQ(state.background.A, 255);
  EXPECT_EQ(state.background.R, 27);
  EXPECT_EQ(state.background.G, 38);
  EXPECT_EQ(state.background.B, 54);
  ASSERT_EQ(state.bounds_set, 1) << "the web view was never given its place";
  EXPECT_TRUE(EqualRect(&state.bounds, &client)) << "the web view does not fill the client area";
  EXPECT_EQ(state.visible, 1);
  EXPECT_EQ(state.dev_tools_enabled, 0);
  EXPECT_EQ(state.status_bar_enabled, 0);
  EXPECT_EQ(state.host_objects_allowed, 0);

  EXPECT_EQ(Close(window), 0);
  EXPECT_FALSE(IsWindow(window));
  ExpectCleanEnd();
}

TEST_F(WindowTest, ServesThePageFilesOnItsVirtualHostOnly) {
  // One file of each kind the page loads, by the context the web view would give.
  std::string script, style;
  for (const auto& file : ruro::shell::EmbeddedFiles()) {
    if (script.empty() && file.path.starts_with("src/") && file.path.ends_with(".js")) script = file.path;
    if (style.empty() && file.path.ends_with(".css")) style = file.path;
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  const struct {
    std::string path;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  } kFiles[] = {
      {"index.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {script, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {style, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"assets/nunito.woff2", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
  };

  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);

  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.path);
    const ruro::shell::PageFile* expected = ruro::shell::FindPageFile(f.path);
    ASSERT_NE(expected, nullptr);
    const auto response = Request(kHost + Widen(f.path), f.context);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->handled);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->content_type, expected->content_type);
    EXPECT_EQ(response->body.size(), expected->bytes.size());
    EXPECT_TRUE(response->body == expected->bytes) << "the body differs from the embedded file";
  }

  const auto missing = Request(kHost + L"src/no-such-file.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->handled);
  EXPECT_EQ(missing->status, 404);

  // Addresses elsewhere go to the network as usual: the window's filter leaves them alone.
  for (const wchar_t* uri : {L"https://example.com/index.html", L"http://app.ruro.example/index.html",
                             L"https://app.ruro.example.evil.com/index.html"}) {
    SCOPED_TRACE(Narrow(uri));
    const auto response = Request(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->handled);
  }

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
}

TEST_F(WindowTest, AnswersBridgeCallsFromThePage) {
  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);

  // Sent together: each runs on a worker of its own and is answered under its own id.
  const struct {
    std::string message;
    std::int64_t id;
    bool ok;
    std::string error;  // part of the answer's message when !ok
  } kCalls[] = {
      {CallJson(7, "GetSettings"), 7, true, ""},
      {R"({"id":8,"name":"GetSettings"})", 8, true, ""},  // no args: none
      {CallJson(9, "Ɔdɔ"), 9, false, "unknown operation \"Ɔdɔ\""},
      {CallJson(10, "GetSettings", Json::array({1})), 10, false, "expected 0 argument(s), got 1"},
  };
  for (const auto& call : kCalls) ASSERT_TRUE(PageSays(call.message)) << call.message;
  for (const auto& call : kCalls) {
    SCOPED_TRACE(call.message);
    const auto answer = posted_.AnswerTo(call.id);
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_EQ((*answer)["ok"], call.ok) << answer->dump();
    if (call.ok) {
      EXPECT_TRUE((*answer)["value"].is_object()) << answer->dump();
    } else {
      ASSERT_TRUE((*answer)["value"].is_string()) << answer->dump();
      EXPECT_THAT((*answer)["value"].get<std::string>(), HasSubstr(call.error));
    }
  }

  // Ghanaian letters survive the way to the database and back through the web view's UTF-16.
  ASSERT_TRUE(PageSays(CallJson(11, "GetSettings")));
  const auto settings = posted_.AnswerTo(11);
  ASSERT_TRUE(settings);
  Json changed = (*settings)["value"];
  changed["School"]["Name"] = "Ɔdɔ Basic School, Ɛjisu";
  ASSERT_TRUE(PageSays(CallJson(12, "SaveSettings", Json::array({changed}))));
  const auto saved = posted_.AnswerTo(12);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["ok"], true) << saved->dump();
  ASSERT_TRUE(PageSays(CallJson(13, "GetSettings")));
  const auto reread = posted_.AnswerTo(13);
  ASSERT_TRUE(reread);
  EXPECT_EQ((*reread)["value"]["School"]["Name"], "Ɔdɔ Basic School, Ɛjisu");

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
}

TEST_F(WindowTest, IgnoresPageMessagesThatAreNoCalls) {
  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);

  const struct {
    std::wstring message;
    bool as_string;
  } kNoise[] = {
      {L"", true},
      {L"not json", true},
      {L"{\"id\":1,\"name\":\"GetSettings\",\"args\":[]", true},  // cut short
      {L"[1,2,3]", true},
      {L"{\"name\":\"GetSettings\",\"args\":[]}", true},               // no id to answer
      {L"{\"id\":\"2\",\"name\":\"GetSettings\",\"args\":[]}", true},  // id not a number
      {L"{\"id\":3.5,\"name\":\"GetSettings\",\"args\":[]}", true},    // nor an integer
      {L"{\"id\":4,\"name\":\"GetSettings\",\"args\":[]}",
       false},                                    // an object, not the string the page sends
      {L"{\"id\":5,\"name\":\"\xD800\"}", true},  // a lone surrogate, as a script's string may hold
  };
  for (const auto& noise : kNoise)
    ASSERT_TRUE(PageSays(noise.message, noise.as_string)) << Narrow(noise.message);

  ASSERT_TRUE(PageSays(CallJson(6, "GetSettings")));
  const auto answer = posted_.AnswerTo(6);
  ASSERT_TRUE(answer) << "a good call after the noise got no answer";
  EXPECT_EQ((*answer)["ok"], true);
  // The noise is answered by nothing (the broken name of id 5 at most as an unknown operation).
  for (const Json& other : posted_.Others()) EXPECT_EQ(other["id"], 5) << other.dump();

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
}

TEST_F(WindowTest, CallMadeBeforeStartUpEndsWaitsForIt) {
  // Another connection holds the database's lock, so the App's start-up waits on it
  // (for at most SQLite's busy timeout) while the page's first call comes in.
  const std::string db_path = ruro::platform::ToUtf8(data_.path() / kDatabaseFile);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &holder), SQLITE_OK);
  auto close_holder = std::unique_ptr<sqlite3, int (*)(sqlite3*)>(holder, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE hold(x); BEGIN EXCLUSIVE; INSERT INTO hold VALUES (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);
  ASSERT_TRUE(PageSays(CallJson(1, "GetSettings")));
  EXPECT_TRUE(posted_.Others().empty()) << "answered before start-up had finished";

  ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  close_holder.reset();
  const auto answer = posted_.AnswerTo(1);
  ASSERT_TRUE(answer)
      << "no answer: did start-up give up on the lock (SQLite's busy timeout, 5 s) and close the window?";
  EXPECT_EQ((*answer)["ok"], true) << answer->dump();
  EXPECT_TRUE((*answer)["value"].is_object()) << answer->dump();

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
}

TEST_F(WindowTest, StartUpFailureEndsTheRunWithItsReason) {
  // A data folder that is a file: the App cannot start.
  const fs::path file = data_.path() / "not-a-folder";
  std::ofstream(file) << "x";
  ::testing::internal::CaptureStderr();
  Start(ruro::platform::ToUtf8(file), /*exit_when_ready=*/true);  // no message box to wait on
  const auto status = run_->Wait();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_THAT(err, HasSubstr("could not create app data folder"));
  ExpectCleanEnd();
}

TEST_F(WindowTest, KeepsThePageOnItsHostAndOpensNoOtherWindows) {
  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);

  const struct {
    const wchar_t* uri;
    bool cancelled;
  } kNavigations[] = {
      {L"https://app.ruro.example/index.html", false},
      {L"https://app.ruro.example/index.html#/report-card", false},
      {L"https://example.com/", true},
      {L"http://app.ruro.example/index.html", true},
      {L"https://app.ruro.example.evil.com/", true},
      {L"file:///C:/windows/win.ini", true},
  };
  for (const auto& n : kNavigations) {
    SCOPED_TRACE(Narrow(n.uri));
    BOOL cancelled = FALSE;
    ASSERT_EQ(FakeWebView2_StartNavigation(n.uri, kWaitMs, &cancelled), S_OK);
    EXPECT_EQ(cancelled != FALSE, n.cancelled);
  }
  for (const wchar_t* uri : {L"https://example.com/", L"https://app.ruro.example/index.html"}) {
    SCOPED_TRACE(Narrow(uri));
    BOOL handled = FALSE;
    ASSERT_EQ(FakeWebView2_RequestNewWindow(uri, kWaitMs, &handled), S_OK);
    EXPECT_TRUE(handled) << "a new window would open";
  }

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
}

TEST_F(WindowTest, ExitWhenReadyEndsOnThePagesReadyEvent) {
  const struct {
    std::string startup_error;
    int status;
    std::string out;
  } kRuns[] = {
      {"", 0, "ready\n"},
      {"could not read the settings", 1, ""},
  };
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.startup_error);
    TempDir data{"window-"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Start(data.utf8(), /*exit_when_ready=*/true);
    const auto nav = WaitNavigated();
    const bool said = nav && PageSays(Json{{"event", "ready"}, {"startupError", r.startup_error}}.dump());
    const auto status = said ? run_->Wait() : std::nullopt;
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(said);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(out, r.out);
    if (!r.startup_error.empty()) {
      EXPECT_THAT(err, HasSubstr(r.startup_error));
    }
    ExpectCleanEnd();
    run_.reset();
  }
}

TEST_F(WindowTest, ClosingWhileCallsRunEndsCleanly) {
  Start(data_.utf8());
  const auto nav = WaitNavigated();
  ASSERT_TRUE(nav);
  for (int id = 1; id <= 8; ++id) ASSERT_TRUE(PageSays(CallJson(id, id % 2 ? "GetSettings" : "ListTerms")));

  EXPECT_EQ(Close(nav->window), 0);
  ExpectCleanEnd();
  // The App was shut down: its database is closed, so Windows lets the file go.
  std::error_code ec;
  EXPECT_TRUE(fs::remove(data_.path() / kDatabaseFile, ec)) << ec.message();
}

}  // namespace
