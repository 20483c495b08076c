// The Windows window: a Win32 window whose whole client area is a WebView2 web
// view showing the embedded page from a virtual host (no network port). Page
// calls arrive as web messages, run on worker threads, and are answered on the
// window's thread; file dialogs run on the window's thread while the calling
// worker waits. Where the web view cannot start, the user is offered browser mode. It runs
// past 500 lines while the Windows window still holds the start-up and shutdown
// steps the GTK window writes out too.
#include <windows.h>
// After windows.h:
#include <fmt/format.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "WebView2.h"
#include "app/app.hpp"
#include "app/bridge.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"
#include "shell/desktop.hpp"
#include "shell/page_files.hpp"
#include "shell/page_messages.hpp"
#include "shell/serve.hpp"
#include "shell/webview_failure.hpp"
#include "shell/windows/com.hpp"
#include "shell/windows/file_dialogs.hpp"

namespace ruro::shell {
namespace {

using platform::Narrow;
using platform::Widen;

constexpr wchar_t kWindowClass[] = L"radaruv-ruro-window";
constexpr wchar_t kTitle[] = L"radaruv Ruro";
// A reserved name (RFC 2606): the web view never asks the network for it.
constexpr std::wstring_view kOrigin = L"https://app.ruro.example/";
constexpr wchar_t kFilter[] = L"https://app.ruro.example/*";
constexpr wchar_t kPageUri[] = L"https://app.ruro.example/index.html";
constexpr COLORREF kBackground = RGB(27, 38, 54);
constexpr int kWidth = 1280;  // the client area at 96 DPI
constexpr int kHeight = 800;

// Window messages the worker threads post to the window's thread.
constexpr UINT kAnswerMessage = WM_APP + 1;   // lParam: Answer*
constexpr UINT kStartedMessage = WM_APP + 2;  // App start-up has finished
constexpr UINT kRunMessage = WM_APP + 3;      // lParam: std::function<void()>*, sent (the sender waits)

struct Answer {
  std::wstring json;
};

std::wstring ExeFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

// The web view's own profile (cache, storage): local, never roaming with the school's data.
std::wstring WebViewDataFolder(const std::string& data_dir) {
  wchar_t local[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH) > 0) {
    return std::wstring(local) + L"\\radaruv-ruro\\WebView2";
  }
  return Widen(data_dir) + L"\\WebView2";
}

// The page's path for a request to the virtual host, or nothing for any other address.
std::optional<std::string> PagePath(std::wstring_view uri) {
  if (!uri.starts_with(kOrigin)) return std::nullopt;
  std::wstring_view path = uri.substr(kOrigin.size());
  path = path.substr(0, path.find_first_of(L"?#"));
  return Narrow(path);
}

using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The file dialogs, shown over the window. Workers call them; each runs on the
// window's thread while its worker waits.
class WindowDialogs : public app::Dialogs {
 public:
  void SetWindow(HWND window) { window_ = window; }
  // The window is closing: an open dialog is cancelled, and later requests answer "" at once.
  void Close() {
    closing_ = true;
    open_.CancelAll();
  }
  bool DialogOpen() const { return open_.Any(); }

  Result<std::string> OpenFile(const app::OpenFileRequest& request) override {
    return OnWindowThread([&] { return RunOpenDialog(window_, request, open_); });
  }
  Result<std::string> SaveFile(const app::SaveFileRequest& request) override {
    return OnWindowThread([&] { return RunSaveDialog(window_, request, open_); });
  }

 private:
  Result<std::string> OnWindowThread(const std::function<Result<std::string>()>& fn) {
    Result<std::string> answer = std::string();
    std::function<void()> job = [&] { answer = closing_ ? std::string() : fn(); };
    // Blocks until the window's thread has run it; a window already gone answers "" (cancel).
    if (window_ == nullptr || SendMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(&job)) != 1) {
      return std::string();
    }
    return answer;
  }

  HWND window_ = nullptr;
  bool closing_ = false;  // window thread only
  OpenDialogs open_;
};

class Desktop {
 public:
  explicit Desktop(const DesktopOptions& options) : options_(options), app_(dialogs_) {
    app::BindOperations(bridge_, app_);
  }

  // The exit status; sets fallback_ when the web view could not start.
  int Run() {
    if (!CreateMainWindow()) {
      const std::string why = fmt::format("Error: cannot open the window (error {})", GetLastError());
      std::fprintf(stderr, "%s\n", why.c_str());
      if (!options_.exit_when_ready) ShowError(why);
      return 1;
    }
    // Start-up runs while the web view starts; calls that come first wait for it.
    started_ = std::async(std::launch::async, [this] { return app_.Startup(options_.data_dir); }).share();
    std::thread([window = window_, started = started_] {
      started.wait();
      PostMessageW(window, kStartedMessage, 0, 0);
    }).detach();

    if (const auto failed = StartWebView()) Fallback(*failed);

    MSG msg;
    while (!closing_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Finish();
    return status_;
  }

  const std::optional<WebViewFailure>& fallback() const { return fallback_; }

 private:
  bool CreateMainWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoExW(instance, kWindowClass, &wc)) {
      wc.lpfnWndProc = &Desktop::WindowProc;
      wc.hInstance = instance;
      wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
      wc.hIconSm =
          static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
      wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
      wc.hbrBackground = CreateSolidBrush(kBackground);            // no white flash before the page draws
      wc.lpszClassName = kWindowClass;
      if (RegisterClassExW(&wc) == 0) return false;
    }

    window_ = CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              kWidth, kHeight, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return false;
    FitToDpi(GetDpiForWindow(window_));
    dialogs_.SetWindow(window_);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    return true;
  }

  // 1280×800 of client area at the monitor's scale, within its work area: many
  // school laptops have 1366×768 screens, where the whole of it would not fit.
  void FitToDpi(UINT dpi) {
    if (dpi == 0) dpi = 96;
    RECT r{0, 0, MulDiv(kWidth, static_cast<int>(dpi), 96), MulDiv(kHeight, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
      return;
    }
    const RECT work = monitor.rcWork;
    width = std::min<int>(width, work.right - work.left);
    height = std::min<int>(height, work.bottom - work.top);
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
  }

  // Loads the runtime and asks for an environment; the rest continues in its handlers.
  std::optional<WebViewFailure> StartWebView() {
    const std::wstring loader_path = ExeFolder() + L"\\WebView2Loader.dll";
    loader_ = LoadLibraryW(loader_path.c_str());
    if (loader_ == nullptr)
      return WebViewFailure{WebViewStep::kLoadLoader, static_cast<std::uint32_t>(GetLastError())};
    auto create = reinterpret_cast<CreateEnvironmentFn>(
        reinterpret_cast<void*>(GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr)
      return WebViewFailure{WebViewStep::kFindEntryPoint, static_cast<std::uint32_t>(GetLastError())};

    auto on_environment = MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
          creating_ = false;
          if (closing_) return S_OK;
          if (FAILED(result) || environment == nullptr) {
            Fallback({WebViewStep::kCreateEnvironment, static_cast<std::uint32_t>(result)});
            return S_OK;
          }
          environment_ = ComPtr<ICoreWebView2Environment>::Share(environment);
          const HRESULT asked = environment_->CreateCoreWebView2Controller(window_, OnController().Get());
          if (FAILED(asked)) {
            Fallback({WebViewStep::kCreateController, static_cast<std::uint32_t>(asked)});
          } else {
            creating_ = true;
          }
          return S_OK;
        });
    const HRESULT asked =
        create(nullptr, WebViewDataFolder(options_.data_dir).c_str(), nullptr, on_environment.Get());
    if (FAILED(asked))
      return WebViewFailure{WebViewStep::kCreateEnvironment, static_cast<std::uint32_t>(asked)};
    creating_ = true;
    return std::nullopt;
  }

  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> OnController() {
    return MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
          creating_ = false;
          if (closing_) {
            if (controller != nullptr) controller->Close();
            return S_OK;
          }
          if (FAILED(result) || controller == nullptr) {
            Fallback({WebViewStep::kCreateController, static_cast<std::uint32_t>(result)});
            return S_OK;
          }
          controller_ = ComPtr<ICoreWebView2Controller>::Share(controller);
          if (const HRESULT shown = ShowPage(); FAILED(shown)) {
            Fallback({WebViewStep::kCreateController, static_cast<std::uint32_t>(shown)});
          }
          return S_OK;
        });
  }

  HRESULT ShowPage() {
    if (auto controller2 = controller_.As<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
      controller2->put_DefaultBackgroundColor(
          COREWEBVIEW2_COLOR{255, GetRValue(kBackground), GetGValue(kBackground), GetBValue(kBackground)});
    }
    HRESULT hr = controller_->get_CoreWebView2(view_.Put());
    if (FAILED(hr) || !view_) return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.Put())) && settings) {
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_AreHostObjectsAllowed(FALSE);
    }
    EventRegistrationToken token{};
    hr = view_->AddWebResourceRequestedFilter(kFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(hr)) {
      hr = view_->add_WebResourceRequested(
          MakeCallback<ICoreWebView2WebResourceRequestedEventHandler>(
              IID_ICoreWebView2WebResourceRequestedEventHandler,
              [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return ServeFile(args);
              })
              .Get(),
          &token);
    }
    if (SUCCEEDED(hr)) {
      hr = view_->add_WebMessageReceived(
          MakeCallback<ICoreWebView2WebMessageReceivedEventHandler>(
              IID_ICoreWebView2WebMessageReceivedEventHandler,
              [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                return OnMessage(args);
              })
              .Get(),
          &token);
    }
    if (FAILED(hr)) return hr;
    // The page only ever shows its own files: links elsewhere open nothing.
    view_->add_NavigationStarting(
        MakeCallback<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
              LPWSTR uri = nullptr;
              if (SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr) {
                if (!PagePath(uri)) args->put_Cancel(TRUE);
                CoTaskMemFree(uri);
              }
              return S_OK;
            })
            .Get(),
        &token);
    view_->add_NewWindowRequested(
        MakeCallback<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
              args->put_Handled(TRUE);
              return S_OK;
            })
            .Get(),
        &token);
    view_->add_ProcessFailed(
        MakeCallback<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
              COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
              args->get_ProcessFailedKind(&kind);
              // A page or helper process is restarted by the runtime; only the browser process is fatal.
              if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && !closing_) {
                Fallback({WebViewStep::kRuntimeStopped, 0});
              }
              return S_OK;
            })
            .Get(),
        &token);
    Resize();
    controller_->put_IsVisible(TRUE);
    return view_->Navigate(kPageUri);
  }

  // Serves the embedded page files; any other path answers 404.
  HRESULT ServeFile(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(request.Put())) || !request || FAILED(request->get_Uri(&uri)) ||
        uri == nullptr) {
      return S_OK;
    }
    const std::optional<std::string> path = PagePath(uri);
    CoTaskMemFree(uri);
    const PageFile* file = path ? FindPageFile(*path) : nullptr;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (file == nullptr) {
      environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.Put());
    } else {
      // The stream keeps its own copy; the bytes themselves live for the whole run.
      auto stream = ComPtr<IStream>::Adopt(SHCreateMemStream(
          reinterpret_cast<const BYTE*>(file->bytes.data()), static_cast<UINT>(file->bytes.size())));
      const std::wstring headers =
          L"Content-Type: " + Widen(file->content_type) + L"\r\nCache-Control: no-store";
      environment_->CreateWebResourceResponse(stream.Get(), 200, L"OK", headers.c_str(), response.Put());
    }
    if (response) args->put_Response(response.Get());
    return S_OK;
  }

  // A message from the page: a call to run, or the page's start-up done.
  HRESULT OnMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return S_OK;  // not a string: noise
    PageMessage message = ParsePageMessage(Narrow(text));
    CoTaskMemFree(text);
    if (auto* ready = std::get_if<PageReady>(&message)) {
      OnPageReady(ready->startup_error);
    } else if (auto* call = std::get_if<PageCall>(&message)) {
      StartCall(std::move(*call));
    }
    return S_OK;
  }

  void StartCall(PageCall call) {
    ++running_;
    std::thread([this, window = window_, started = started_, call = std::move(call)] {
      Result<app::Bridge::Json> result = Fail("radaruv Ruro could not start");
      if (started.get()) result = bridge_.Call(call.name, call.args);
      auto* answer = new Answer{Widen(AnswerJson(call.id, result))};
      // The window lives until every running call has been answered (Finish waits).
      PostMessageW(window, kAnswerMessage, 0, reinterpret_cast<LPARAM>(answer));
    }).detach();
  }

  void OnAnswer(Answer* raw) {
    std::unique_ptr<Answer> answer(raw);
    if (view_ && !closing_) view_->PostWebMessageAsJson(answer->json.c_str());
    --running_;
  }

  // startup_error: why the page could not read its settings and term, "" when it could.
  void OnPageReady(const std::string& startup_error) {
    if (!options_.exit_when_ready || ready_seen_) return;
    ready_seen_ = true;
    status_ = ReportPageStarted(startup_error);
    RequestClose();
  }

  void OnStarted() {
    const Result<void>& started = started_.get();
    if (started) return;
    // A desktop user never sees standard error: say it in a message box too.
    const std::string message = started.error().message();
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    status_ = 1;
    if (!options_.exit_when_ready && !closing_) ShowError("radaruv Ruro could not start.\n\n" + message);
    RequestClose();
  }

  // The web view cannot run: offer browser mode (decided after the window has closed).
  void Fallback(const WebViewFailure& failure) {
    if (fallback_ || closing_) return;
    std::fprintf(stderr,
                 "Error: the web view could not start (step %d, code 0x%08X); browser mode is offered\n",
                 static_cast<int>(failure.step), failure.code);
    std::fflush(stderr);
    fallback_ = failure;
    RequestClose();
  }

  void ShowError(const std::string& text) {
    MessageBoxW(window_, Widen(text).c_str(), kTitle, MB_OK | MB_ICONERROR);
  }

  void Resize() {
    if (!controller_) return;
    RECT bounds;
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
  }

  void RequestClose() {
    if (closing_) return;
    closing_ = true;
    dialogs_.Close();
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop so that it sees closing_
  }

  // Lets every running call end (their dialogs now cancel at once), then closes the database.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    dialogs_.Close();
    if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
    // A web view still being made is let finish (for a few seconds at most), so that it can be closed.
    const ULONGLONG deadline = GetTickCount64() + 5000;
    MSG msg;
    while (running_ > 0 || (creating_ && GetTickCount64() < deadline)) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      } else {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      }
    }
    if (started_.valid()) started_.wait();
    app_.Shutdown();
    if (controller_) controller_->Close();
    view_.Reset();
    controller_.Reset();
    environment_.Reset();
    if (window_ != nullptr) DestroyWindow(std::exchange(window_, nullptr));
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Desktop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, msg, wparam, lparam);
    switch (msg) {
      case kAnswerMessage:
        self->OnAnswer(reinterpret_cast<Answer*>(lparam));
        return 0;
      case kStartedMessage:
        self->OnStarted();
        return 0;
      case kRunMessage:
        (*reinterpret_cast<std::function<void()>*>(lparam))();
        return 1;
      case WM_SIZE:
        self->Resize();
        return 0;
      case WM_MOVE:
      case WM_MOVING:
        if (self->controller_) self->controller_->NotifyParentWindowPositionChanged();
        break;
      case WM_SETFOCUS:
        if (self->controller_) self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_ENDSESSION:
        // Windows is signing out or shutting down and ends the process after this returns.
        if (wparam) {
          self->RequestClose();
          self->Finish();
        }
        return 0;
      case WM_CLOSE:
        // A dialog of a running operation is still open: let the user answer it first.
        if (!self->dialogs_.DialogOpen()) self->RequestClose();
        return 0;
      case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
      default:
        break;
    }
    return DefWindowProcW(window, msg, wparam, lparam);
  }

  DesktopOptions options_;
  WindowDialogs dialogs_;
  app::App app_;
  app::Bridge bridge_;
  std::shared_future<Result<void>> started_;
  HWND window_ = nullptr;
  HMODULE loader_ = nullptr;  // kept loaded for the whole run
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::optional<WebViewFailure> fallback_;
  int running_ = 0;        // calls started and not yet answered; window thread only
  bool creating_ = false;  // the runtime is making the environment or the controller
  bool closing_ = false;
  bool finished_ = false;
  bool ready_seen_ = false;
  int status_ = 0;
};

// Asks whether to go on in the browser; a check run (exit_when_ready) goes on without asking.
bool BrowserAccepted(const WebViewFailure& failure, const DesktopOptions& options) {
  if (options.exit_when_ready) return true;
  return MessageBoxW(nullptr, Widen(WebViewFailureText(failure)).c_str(), kTitle,
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1) == IDYES;
}

}  // namespace

bool HasDisplay() {
  return true;
}

int RunDesktop(int, char**, const DesktopOptions& options) {
  // WebView2 and the file dialogs need a single-threaded apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<WebViewFailure> fallback;
  int status = 0;
  {
    Desktop desktop(options);
    status = desktop.Run();
    fallback = desktop.fallback();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!fallback) return status;
  if (!BrowserAccepted(*fallback, options)) return 1;
  return Serve({options.data_dir, 0, !options.exit_when_ready, options.exit_when_ready});
}

}  // namespace ruro::shell
