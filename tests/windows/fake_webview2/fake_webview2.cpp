// A stand-in for the WebView2 runtime, built as WebView2Loader.dll beside the
// window's tests. It keeps the runtime's rules that the window depends on:
// completion handlers and events run later, on the window's thread, through its
// message loop; every object refuses calls from other threads; only requests
// that match a filter reach the handlers; after Close the handlers are released
// and the web view refuses work. What the window sets is recorded for the tests.
#define FAKE_WEBVIEW2_BUILD
#include "fake_webview2.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The linker places this symbol at the module's load address, so its address serves as this DLL's
// HINSTANCE. MakeDispatcher needs it to register the window class under the DLL and not under the
// test program that loaded it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Both results are Win32 errors wrapped as HRESULTs, so FAILED() is true for them and a test can
// tell a wait that ran out from a web view that is absent or closed.
const HRESULT kTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
const HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

class WebView;

// The settings and the visibility start at -1, meaning the window has not set them. The setters
// record 0 or 1, so a test can tell a value the window chose from one it left alone.
FakeWebView2State FreshState() {
  FakeWebView2State s{};
  s.dev_tools_enabled = s.status_bar_enabled = s.host_objects_allowed = s.default_context_menus_enabled = -1;
  s.visible = -1;
  return s;
}

// Everything the tests read, and what the control functions need to reach the web view.
struct Shared {
  // Guards all the members below. It is not recursive, and Object's constructor and destructor
  // take it, so no fake COM object may be created or released while it is held.
  std::mutex mutex;
  // Notified by Record and by PostWebMessageAsJson. Waiters look for different things (a
  // navigation, a posted message), so each waits with its own predicate and all of them are woken.
  std::condition_variable changed;
  FakeWebView2State seen = FreshState();
  // Messages from the window to the page, oldest first: PostWebMessageAsJson appends and
  // FakeWebView2_NextPosted takes from the front.
  std::deque<std::wstring> posted;
  int generation = 0;  // objects of an earlier window no longer count as live
  // Set by the loader's entry point to its calling thread. While it is 0, before the first
  // environment and after a reset, OnWindowThread refuses the calls it checks.
  DWORD window_thread = 0;
  HWND dispatcher = nullptr;  // message-only window on the window's thread
  // Does not own the view. WebView's constructor sets it, and its destructor clears it if it still
  // points to that view.
  WebView* view = nullptr;    // the current web view; touched on the window's thread
};

// Never destroyed: a job posted before a reset may still run after it.
Shared& Fake() {
  static Shared* shared = new Shared;
  return *shared;
}

// Changes the recorded state under the lock and wakes the waiters after letting go of it, so they
// do not wake only to block on the mutex. fn runs with the lock held, so it must not call anything
// that takes it, such as OnWindowThread or the constructor of a fake object.
template <class Fn>
void Record(Fn&& fn) {
  {
    std::lock_guard lock(Fake().mutex);
    fn(Fake().seen);
  }
  Fake().changed.notify_all();
}

// The real runtime answers RPC_E_WRONG_THREAD to a call from any thread but the window's.
bool OnWindowThread(const wchar_t* method) {
  std::lock_guard lock(Fake().mutex);
  if (GetCurrentThreadId() == Fake().window_thread) return true;
  // The old value of the counter is compared, so only the first offending call stores its name
  // while later ones just raise the count. With three wrong calls the count is 3 and the name is
  // that of the first.
  if (Fake().seen.wrong_thread_calls++ == 0) {
    // lstrcpynW cuts a long name to the array and still ends it with a null.
    lstrcpynW(Fake().seen.wrong_thread_call, method, std::size(Fake().seen.wrong_thread_call));
  }
  return false;
}

// Returns from the method that uses it, so it belongs at the top of methods that return HRESULT.
// Placed before the argument checks, it makes a call from the wrong thread answer
// RPC_E_WRONG_THREAD even when its arguments are bad too.
#define WINDOW_THREAD_ONLY(method) \
  if (!OnWindowThread(method)) return RPC_E_WRONG_THREAD

// Follows the COM rule for returned strings: the callee allocates with CoTaskMemAlloc and the
// caller frees with CoTaskMemFree. The size counts the terminator, so "GET" takes 4 characters, or
// 8 bytes. If the allocation fails, *out is left null.
HRESULT CopyOut(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), *out);
  (*out)[text.size()] = L'\0';
  return S_OK;
}

// The counterpart of CopyOut: takes over the allocation, copies it and frees it. Null gives an
// empty string, and CoTaskMemFree accepts null.
std::wstring TakeCoTaskText(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"" : text;
  CoTaskMemFree(text);
  return copy;
}

// An owning interface pointer, as WRL's ComPtr (which MinGW lacks).
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds, without AddRef. This fits a new object, whose
  // count starts at 1, and a pointer received from a getter. Using Share there would leave one
  // reference too many and the object would never die.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference to a pointer that is only borrowed, such as a handler passed in as an
  // argument, and so keeps it alive beyond the call.
  static Ref Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }
  Ref(const Ref& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  // The source is left null, so its destructor releases nothing and the count stays as it was.
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // The parameter is taken by value, so the new pointer already has its reference before the old
  // one is let go. The old one leaves in other and is released when that goes out of scope, which
  // also makes self-assignment work.
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands out a new reference, as an out-parameter of a getter does.
  HRESULT CopyTo(T** out) const {
    if (out == nullptr) return E_POINTER;
    *out = p_;
    // An empty Ref is not an error: the caller gets null with S_OK, as get_Response does before a
    // handler has set a response.
    if (p_ != nullptr) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for one interface (and the interfaces it derives from), with an
// atomic count, and the live-object count the tests check for leaks.
template <class Interface>
class Object : public Interface {
 public:
  // Takes the address of each interface ID the object answers to; IUnknown is added by
  // QueryInterface and need not be listed. Only the pointers are kept, so they must refer to
  // constants that outlive the object.
  explicit Object(std::initializer_list<const IID*> iids) : iids_(iids) {
    std::lock_guard lock(Fake().mutex);
    generation_ = Fake().generation;
    ++Fake().seen.live_objects;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Virtual because Release deletes through this base class; the derived class's members would not
  // be destroyed otherwise.
  virtual ~Object() {
    std::lock_guard lock(Fake().mutex);
    // An object made before a reset must not lower the count of the run after it. Made in
    // generation 0 and destroyed in generation 1, it leaves live_objects alone, where the count
    // would otherwise fall to -1.
    if (generation_ == Fake().generation) --Fake().seen.live_objects;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A class that implements a derived interface must list the base interface's ID as well, as
    // Controller does with its two. One pointer serves both, since the interfaces derive from each
    // other in a single line.
    const bool known =
        IsEqualIID(iid, IID_IUnknown) ||
        std::any_of(iids_.begin(), iids_.end(), [&](const IID* i) { return IsEqualIID(iid, *i); });
    if (!known) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    // The pointer handed out carries its own reference, which the caller has to release.
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result of the atomic decrement is kept in a local variable. Of two threads releasing at
    // once only one sees 0, and after the delete the member can no longer be read.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at 1 for the creator, who passes that reference to Ref::Adopt or straight to the
  // caller. AddRef and Release have no thread check, so the count has to be atomic.
  std::atomic<ULONG> refs_{1};
  std::vector<const IID*> iids_;
  int generation_ = 0;
};

// The runtime's methods the window does not call.
#define NOT_USED(method, ...)                              \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { \
    return E_NOTIMPL;                                      \
  }

// --- Posting work to the window's thread --------------------------------------

using Job = std::function<void()>;
// Values from WM_APP up are left to applications, so the system does not send this message itself.
// Its lparam is a Job on the heap that belongs to whoever receives the message.
constexpr UINT kRunJob = WM_APP + 0x2f;

LRESULT CALLBACK DispatcherProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunJob) {
    // Takes ownership before the job runs, so the job and the references it captured are freed
    // when the handler returns, on the window's thread.
    std::unique_ptr<Job> job(reinterpret_cast<Job*>(lparam));
    (*job)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A message-only window of the calling thread: its posted messages run in that thread's message loop.
HWND MakeDispatcher() {
  constexpr wchar_t kClass[] = L"fake-webview2-dispatcher";
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  // A class name can be registered only once per module, while each environment asks for a
  // dispatcher. The static runs the registration on the first call and keeps its result, so a
  // failure is remembered as well.
  static const bool registered = [&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DispatcherProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  // HWND_MESSAGE as the parent makes the window message-only: it is never shown and gets no
  // broadcasts, but messages can be posted to it.
  return CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
}

// Ownership of the heap copy travels in the message. If posting succeeds, DispatcherProc frees it;
// if there is no dispatcher or PostMessageW fails, it is freed here and the caller gets false, and
// the job does not run.
bool Post(HWND dispatcher, Job job) {
  auto* posted = new Job(std::move(job));
  if (dispatcher != nullptr && PostMessageW(dispatcher, kRunJob, 0, reinterpret_cast<LPARAM>(posted)))
    return true;
  delete posted;
  return false;
}

// Posts to the current window's thread (never runs the job in place: the runtime is never re-entrant).
bool PostToWindow(Job job) {
  HWND dispatcher;
  {
    // Only the handle is read under the lock. A failed Post destroys the job, which may release a
    // fake object whose destructor takes this same mutex, so posting with the lock held could
    // deadlock.
    std::lock_guard lock(Fake().mutex);
    dispatcher = Fake().dispatcher;
  }
  return Post(dispatcher, std::move(job));
}

// Runs fn(result) on the window's thread and waits up to timeout_ms for it. The
// result lives in shared state, so a job that runs after the wait gave up harms nothing.
template <class Result>
HRESULT RunOnWindowThread(DWORD timeout_ms, std::function<HRESULT(Result&)> fn, Result& out) {
  // One call's mailbox between the waiting thread and the job. This mutex is separate from the one
  // in Fake(), so fn may use the shared state freely.
  struct Call {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    HRESULT hr = E_FAIL;
    Result result{};
  };
  // Owned by both the waiter and the job. If the waiter gives up after 100 ms and the job ends
  // after 300 ms, the job still writes into a live Call, which is freed with its last owner.
  auto call = std::make_shared<Call>();
  const bool posted = PostToWindow([call, fn = std::move(fn)] {
    // fn works on a local result without holding call->mutex. With the lock held during fn, the
    // waiter could not return at its timeout while a handler was still running.
    Result result{};
    const HRESULT hr = fn(result);
    std::lock_guard lock(call->mutex);
    call->result = std::move(result);
    call->hr = hr;
    call->done = true;
    call->done_cv.notify_all();
  });
  // There is no dispatcher before the first environment or after a reset, so the call fails at
  // once and does not use up the timeout.
  if (!posted) return kInvalidState;
  std::unique_lock lock(call->mutex);
  // The predicate covers both a job that finished before the wait began and a spurious wakeup.
  // Calling this on the window's own thread would block the message loop that has to run the job,
  // so the wait would always time out.
  if (!call->done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return call->done; })) {
    return kTimedOut;
  }
  // Written only when the job has finished, so after a timeout the caller's variable keeps its
  // earlier value. When fn fails, it receives whatever fn left in the result.
  out = std::move(call->result);
  return call->hr;
}

// --- Settings ----------------------------------------------------------------

class Settings final : public Object<ICoreWebView2Settings> {
 public:
  Settings() : Object({&IID_ICoreWebView2Settings}) {}

  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* v) override { return Get(script_, v); }
  // The null third argument means the value is kept for the getter but not recorded for the tests.
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return Put(script_, v, nullptr); }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* v) override { return Get(web_message_, v); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return Put(web_message_, v, nullptr); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override { return Get(dialogs_, v); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return Put(dialogs_, v, nullptr);
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override { return Get(status_bar_, v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    // The member pointer names the field of the recorded state that Put fills in beside the
    // setting itself.
    return Put(status_bar_, v, &FakeWebView2State::status_bar_enabled);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override { return Get(dev_tools_, v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    return Put(dev_tools_, v, &FakeWebView2State::dev_tools_enabled);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    return Get(context_menus_, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return Put(context_menus_, v, &FakeWebView2State::default_context_menus_enabled);
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* v) override { return Get(host_objects_, v); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override {
    return Put(host_objects_, v, &FakeWebView2State::host_objects_allowed);
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override { return Get(zoom_, v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return Put(zoom_, v, nullptr); }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* v) override { return Get(error_page_, v); }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) override {
    return Put(error_page_, v, nullptr);
  }

 private:
  HRESULT Get(BOOL value, BOOL* out) {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Settings getter");
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // Stores the setting and, when recorded names a field, mirrors it into the tests' state.
  HRESULT Put(BOOL& field, BOOL value, int FakeWebView2State::*recorded) {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Settings setter");
    field = value;
    // A BOOL may be any non-zero value, so it is reduced to 0 or 1 here: a put of 2 is recorded as
    // 1, while the getter still returns 2. This also keeps -1 free to mean that the setting was
    // not set.
    if (recorded != nullptr) Record([&](FakeWebView2State& s) { s.*recorded = value ? 1 : 0; });
    return S_OK;
  }

  // The runtime's defaults: everything on.
  BOOL script_ = TRUE, web_message_ = TRUE, dialogs_ = TRUE, status_bar_ = TRUE, dev_tools_ = TRUE,
       context_menus_ = TRUE, host_objects_ = TRUE, zoom_ = TRUE, error_page_ = TRUE;
};

// --- Requests and responses --------------------------------------------------

class WebResourceRequest final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  explicit WebResourceRequest(std::wstring uri)
      : Object({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequest::get_Uri");
    return CopyOut(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequest::get_Method");
    return CopyOut(L"GET", method);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequest::get_Content");
    if (content == nullptr) return E_POINTER;
    *content = nullptr;  // a GET has no body
    return S_OK;
  }
  // NOT_USED methods answer E_NOTIMPL without a thread check and leave their out-parameters
  // untouched.
  NOT_USED(put_Uri, LPCWSTR)
  NOT_USED(put_Method, LPCWSTR)
  NOT_USED(put_Content, IStream*)
  NOT_USED(get_Headers, ICoreWebView2HttpRequestHeaders**)

 private:
  std::wstring uri_;
};

class WebResourceResponse final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  // Takes its own reference to the stream, so the caller may release its own afterwards. A null
  // stream is accepted and stands for a response without a body.
  WebResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
      : Object({&IID_ICoreWebView2WebResourceResponse}),
        content_(Ref<IStream>::Share(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {}

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::get_Content");
    return content_.CopyTo(content);
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::put_Content");
    // The assignment releases the earlier stream after the new one has its reference, so putting
    // the same stream again does no harm.
    content_ = Ref<IStream>::Share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::get_StatusCode");
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::put_StatusCode");
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::get_ReasonPhrase");
    return CopyOut(reason_, reason);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceResponse::put_ReasonPhrase");
    // Null is stored as an empty string, because building a std::wstring from a null pointer is
    // undefined.
    reason_ = reason == nullptr ? L"" : reason;
    return S_OK;
  }
  // The headers are not parsed into a collection. WebView::Request reads the text, as it was given
  // to the constructor, through headers().
  NOT_USED(get_Headers, ICoreWebView2HttpResponseHeaders**)

  const std::wstring& headers() const { return headers_; }

 private:
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  std::wstring headers_;
};

class WebResourceRequestedEventArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // One object is made for each request and passed to all the handlers in turn, so they share the
  // request and the response slot.
  WebResourceRequestedEventArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : Object({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
        request_(Ref<ICoreWebView2WebResourceRequest>::Adopt(new WebResourceRequest(std::move(uri)))),
        context_(context) {}

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequestedEventArgs::get_Request");
    return request_.CopyTo(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequestedEventArgs::get_Response");
    // Gives null with S_OK until a handler has put a response.
    return response_.CopyTo(response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequestedEventArgs::put_Response");
    // The last call wins. Putting null empties the slot again, and WebView::Request then reports
    // the request as unhandled.
    response_ = Ref<ICoreWebView2WebResourceResponse>::Share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext");
    if (context == nullptr) return E_POINTER;
    *context = context_;
    return S_OK;
  }
  // Without deferrals a handler has to put its response before it returns, since WebView::Request
  // reads the slot as soon as the handlers are done.
  NOT_USED(GetDeferral, ICoreWebView2Deferral**)

  const Ref<ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  Ref<ICoreWebView2WebResourceRequest> request_;
  Ref<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// --- Event arguments ---------------------------------------------------------

// text as a JSON string literal, as the runtime hands a posted string to get_WebMessageAsJson.
std::wstring JsonString(std::wstring_view text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20) {
      wchar_t escaped[8];
      wsprintfW(escaped, L"\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      // Everything else from 0x20 up is copied as it is, non-ASCII characters and surrogate halves
      // included, since JSON needs no escape for them.
      out += c;
    }
  }
  return out + L"\"";
}

class WebMessageReceivedEventArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // as_string tells how to read message: true means plain text that the page posted as a string,
  // false means text that is already JSON.
  WebMessageReceivedEventArgs(std::wstring source, std::wstring message, bool as_string)
      : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        message_(std::move(message)),
        as_string_(as_string) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebMessageReceivedEventArgs::get_Source");
    return CopyOut(source_, source);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson");
    // The plain text hi comes out as "hi" with its quotes, while the JSON {"a":1} is returned
    // unchanged and is not checked.
    return CopyOut(as_string_ ? JsonString(message_) : message_, json);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString");
    if (text == nullptr) return E_POINTER;
    if (!as_string_) {
      *text = nullptr;
      return E_INVALIDARG;  // what the runtime answers for a message that is not a string
    }
    return CopyOut(message_, text);
  }

 private:
  std::wstring source_;
  std::wstring message_;
  bool as_string_;
};

class NavigationStartingEventArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingEventArgs(std::wstring uri, UINT64 id)
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), id_(id) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NavigationStartingEventArgs::get_Uri");
    return CopyOut(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override { return Flag(FALSE, v); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) override { return Flag(FALSE, v); }
  // Shows what earlier handlers decided, since they all work on the same object.
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override { return Flag(cancel_, v); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NavigationStartingEventArgs::put_Cancel");
    // The last handler to write decides: a later FALSE takes back an earlier cancel.
    // StartNavigation reads the outcome through cancelled() once the handlers have returned.
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NavigationStartingEventArgs::get_NavigationId");
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  NOT_USED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)

  bool cancelled() const { return cancel_ != FALSE; }

 private:
  // The shared body of the BOOL getters. They all report the same general name when called from a
  // wrong thread, so the recorded name does not tell which one it was.
  HRESULT Flag(BOOL value, BOOL* out) {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NavigationStartingEventArgs getter");
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }

  std::wstring uri_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

class NewWindowRequestedEventArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowRequestedEventArgs(std::wstring uri)
      : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NewWindowRequestedEventArgs::get_Uri");
    return CopyOut(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NewWindowRequestedEventArgs::put_Handled");
    // Read by WebView::RequestNewWindow after the handlers have run. As with a cancel, the last
    // write counts.
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NewWindowRequestedEventArgs::get_Handled");
    if (handled == nullptr) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated");
    if (v == nullptr) return E_POINTER;
    *v = TRUE;  // a click on a link
    return S_OK;
  }
  // A handler cannot supply a window of its own or put off its answer; it can only set Handled
  // before it returns.
  NOT_USED(put_NewWindow, ICoreWebView2*)
  NOT_USED(get_NewWindow, ICoreWebView2**)
  NOT_USED(GetDeferral, ICoreWebView2Deferral**)
  NOT_USED(get_WindowFeatures, ICoreWebView2WindowFeatures**)

  bool handled() const { return handled_ != FALSE; }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
};

// --- The web view ------------------------------------------------------------

// The runtime's filter patterns: '*' any run of characters, '?' exactly one.
bool Matches(std::wstring_view pattern, std::wstring_view text) {
  // star is the place of the last '*' passed and resume is where the text after its run begins.
  // For "a*c" and "abcc": a matches, the star first takes nothing, then b; the first c matches but
  // text is left over, so the star takes bc and the second c ends the match.
  size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
  while (t < text.size()) {
    // Characters are compared exactly, so upper and lower case differ.
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      // The star starts with an empty run. Its place is noted so that a later mismatch can come
      // back to it.
      star = p++;
      resume = t;
    } else if (star != std::wstring_view::npos) {
      // On a mismatch the star takes one more character and the rest of the pattern is tried again
      // from there. Going back to the last star is enough, since an earlier one could only shift
      // the same search further along.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // The text is used up, and stars left at the end match nothing, so the pattern has to be used up
  // as well. "a*" matches "a", but "a?" does not.
  return p == pattern.size();
}

// One event's handlers in the order they were added, each under its token.
template <class Handler>
class Handlers {
 public:
  // The counter belongs to the view and is shared by its events, so a token is unique across them.
  // It is raised first, so the first token is 1 and a zero-initialized token matches no handler.
  HRESULT Add(Handler* handler, EventRegistrationToken* token, INT64& next_token) {
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    token->value = ++next_token;
    list_.emplace_back(token->value, Ref<Handler>::Share(handler));
    return S_OK;
  }
  void Remove(EventRegistrationToken token) {
    // A token that is not in the list is no error; nothing is removed.
    std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
  }
  // A handler may remove itself, or add another, while it runs: invoke a copy.
  template <class Args>
  void Invoke(ICoreWebView2* sender, Args* args) const {
    // The copy holds a reference to each handler, so one that removes itself stays alive until the
    // loop ends. A handler added during the event is not called for it, and one removed by an
    // earlier handler still is. The handlers' results are ignored.
    const auto current = list_;
    for (const auto& [token, handler] : current) handler->Invoke(sender, args);
  }
  // Empties the list before any handler is released, and leaves it to the caller when the
  // references are dropped.
  std::vector<std::pair<INT64, Ref<Handler>>> TakeAll() { return std::exchange(list_, {}); }
  int size() const { return static_cast<int>(list_.size()); }

 private:
  std::vector<std::pair<INT64, Ref<Handler>>> list_;
};

// What a test learns about one request. The defaults stand for a request that nobody answered: not
// handled, status 0 and no content.
struct RequestOutcome {
  bool handled = false;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

// The window registers handlers through the COM methods, and the tests raise the events through
// the plain methods further down, reached by WithView. Both run on the window's thread, so the
// members need no lock. The controller owns the view, and a job that uses it holds a reference of
// its own.
class WebView final : public Object<ICoreWebView2> {
 public:
  // Settings is created in the initializer list, before the body takes the lock, because its own
  // constructor takes the same mutex.
  WebView() : Object({&IID_ICoreWebView2}), settings_(Ref<ICoreWebView2Settings>::Adopt(new Settings)) {
    std::lock_guard lock(Fake().mutex);
    Fake().view = this;
  }
  ~WebView() override {
    std::lock_guard lock(Fake().mutex);
    // After a reset or a newer controller the pointer may already be null or belong to another
    // view, and that one must stay. The lock ends with this body, before the base destructor takes
    // it again.
    if (Fake().view == this) Fake().view = nullptr;
  }

  // The controller closed: the runtime lets go of the window's handlers and does nothing more.
  void Close() {
    // Set first, so a handler's destructor that calls back finds the view closed and cannot
    // register anything new.
    closed_ = true;
    // Released only once the lists are empty: a handler's destructor may call back into this view.
    const auto released_requests = resource_requested_.TakeAll();
    const auto released_messages = message_received_.TakeAll();
    const auto released_navigations = navigation_starting_.TakeAll();
    const auto released_new_windows = new_window_requested_.TakeAll();
    const auto released_failures = process_failed_.TakeAll();
    filters_.clear();
    // Records the count of 0 while the released_ variables still hold the handlers; the references
    // are dropped when the function returns.
    CountHandlers();
  }
  bool closed() const { return closed_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::get_Settings");
    if (closed_) return kInvalidState;
    return settings_.CopyTo(settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::get_Source");
    // Not refused after Close: the last address can still be read.
    return CopyOut(source_, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::Navigate");
    if (closed_) return kInvalidState;
    if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
    // Like the runtime, the navigation starts later and may be cancelled by a NavigationStarting handler.
    std::wstring target = uri;
    // The job may run after the window has dropped its own reference, so it keeps the view alive
    // itself.
    Ref<WebView> self = Ref<WebView>::Share(this);
    PostToWindow([self, target] {
      // The controller may have closed between the call and this job, so that is checked before
      // any handler is called. A cancelled navigation leaves the source and the recorded state as
      // they were.
      if (self->closed_ || self->StartNavigation(target)) return;
      // The source changes only after the handlers have agreed, so during NavigationStarting
      // get_Source still gives the previous address.
      self->source_ = target;
      Record([&](FakeWebView2State& s) {
        // Record then wakes FakeWebView2_WaitNavigated. The flag stays set until a reset, while a
        // later navigation overwrites the address.
        s.navigated = 1;
        lstrcpynW(s.uri, target.c_str(), std::size(s.uri));
      });
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::PostWebMessageAsJson");
    if (closed_) return kInvalidState;
    if (json == nullptr) return E_INVALIDARG;
    {
      // The lock covers only the append and is gone before the notification. The text is queued as
      // it is, without a check that it is JSON.
      std::lock_guard lock(Fake().mutex);
      Fake().posted.emplace_back(json);
    }
    Fake().changed.notify_all();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                     EventRegistrationToken* token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::add_WebResourceRequested");
    return Add(resource_requested_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::remove_WebResourceRequested");
    return Remove(resource_requested_, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::add_WebMessageReceived");
    return Add(message_received_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::remove_WebMessageReceived");
    return Remove(message_received_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::add_NavigationStarting");
    return Add(navigation_starting_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::remove_NavigationStarting");
    return Remove(navigation_starting_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::add_NewWindowRequested");
    return Add(new_window_requested_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::remove_NewWindowRequested");
    return Remove(new_window_requested_, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::add_ProcessFailed");
    return Add(process_failed_, h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::remove_ProcessFailed");
    return Remove(process_failed_, token);
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::AddWebResourceRequestedFilter");
    if (closed_) return kInvalidState;
    if (uri == nullptr) return E_INVALIDARG;
    // Equal filters are kept as separate entries, so one added twice has to be removed twice.
    filters_.emplace_back(uri, context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2::RemoveWebResourceRequestedFilter");
    if (uri == nullptr) return E_INVALIDARG;
    const auto it = std::find(filters_.begin(), filters_.end(),
                              std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(uri, context));
    if (it == filters_.end()) return E_INVALIDARG;
    filters_.erase(it);
    return S_OK;
  }

  // The window gets E_NOTIMPL from these, so a handler offered to one of the add_ methods is
  // neither kept nor counted. If the window comes to depend on one, it needs a real override here.
  NOT_USED(NavigateToString, LPCWSTR)
  NOT_USED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_ContentLoading, EventRegistrationToken)
  NOT_USED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_SourceChanged, EventRegistrationToken)
  NOT_USED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_HistoryChanged, EventRegistrationToken)
  NOT_USED(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_NavigationCompleted, EventRegistrationToken)
  NOT_USED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_FrameNavigationStarting, EventRegistrationToken)
  NOT_USED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
           EventRegistrationToken*)
  NOT_USED(remove_FrameNavigationCompleted, EventRegistrationToken)
  NOT_USED(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_ScriptDialogOpening, EventRegistrationToken)
  NOT_USED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_PermissionRequested, EventRegistrationToken)
  NOT_USED(AddScriptToExecuteOnDocumentCreated, LPCWSTR,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)
  NOT_USED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  NOT_USED(ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*)
  NOT_USED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
           ICoreWebView2CapturePreviewCompletedHandler*)
  NOT_USED(Reload)
  NOT_USED(PostWebMessageAsString, LPCWSTR)
  NOT_USED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
           ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  NOT_USED(get_BrowserProcessId, UINT32*)
  NOT_USED(get_CanGoBack, BOOL*)
  NOT_USED(get_CanGoForward, BOOL*)
  NOT_USED(GoBack)
  NOT_USED(GoForward)
  NOT_USED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  NOT_USED(Stop)
  NOT_USED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_DocumentTitleChanged, EventRegistrationToken)
  NOT_USED(get_DocumentTitle, LPWSTR*)
  NOT_USED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  NOT_USED(RemoveHostObjectFromScript, LPCWSTR)
  NOT_USED(OpenDevToolsWindow)
  NOT_USED(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
           EventRegistrationToken*)
  NOT_USED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  NOT_USED(get_ContainsFullScreenElement, BOOL*)
  NOT_USED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_WindowCloseRequested, EventRegistrationToken)

  // --- Played by the tests, on the window's thread ---

  // True when a handler cancelled the navigation.
  bool StartNavigation(const std::wstring& uri) {
    // Only asks the handlers; the source and the recorded navigation are changed by Navigate's
    // job. The first navigation gets id 1, and cancelled ones use up an id as well. With no
    // handlers the answer is false.
    auto args =
        Ref<NavigationStartingEventArgs>::Adopt(new NavigationStartingEventArgs(uri, ++navigation_id_));
    navigation_starting_.Invoke(this, args.get());
    return args->cancelled();
  }

  // Raises the event and reports whether a handler marked it as handled. No window is opened in
  // either case.
  bool RequestNewWindow(const std::wstring& uri) {
    auto args = Ref<NewWindowRequestedEventArgs>::Adopt(new NewWindowRequestedEventArgs(uri));
    new_window_requested_.Invoke(this, args.get());
    return args->handled();
  }

  // The message carries the view's current source, which is about:blank until a navigation has
  // gone through. A handler that checks where a message comes from needs that navigation first.
  void DeliverMessage(const std::wstring& message, bool as_string) {
    auto args =
        Ref<WebMessageReceivedEventArgs>::Adopt(new WebMessageReceivedEventArgs(source_, message, as_string));
    message_received_.Invoke(this, args.get());
  }

  // Only requests that match a filter, for their context, reach the handlers.
  RequestOutcome Request(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    RequestOutcome outcome;
    // One matching filter is enough, and the handlers run once even if several match. With no
    // filters nothing matches, so the request stays unhandled although handlers are registered.
    const bool filtered = std::any_of(filters_.begin(), filters_.end(), [&](const auto& f) {
      return (f.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || f.second == context) &&
             Matches(f.first, uri);
    });
    if (!filtered) return outcome;
    auto args = Ref<WebResourceRequestedEventArgs>::Adopt(new WebResourceRequestedEventArgs(uri, context));
    resource_requested_.Invoke(this, args.get());
    // The copy keeps the response alive while its parts are read.
    const Ref<ICoreWebView2WebResourceResponse> response = args->response();
    if (!response) return outcome;
    outcome.handled = true;
    response->get_StatusCode(&outcome.status);
    LPWSTR reason = nullptr;
    if (SUCCEEDED(response->get_ReasonPhrase(&reason))) outcome.reason = TakeCoTaskText(reason);
    // Headers are not reachable through the interface here, so the concrete class is asked. A
    // response of any other class leaves them empty.
    if (auto* ours = dynamic_cast<WebResourceResponse*>(response.get())) outcome.headers = ours->headers();
    // The runtime reads the body from where the stream stands, to its end.
    IStream* raw = nullptr;
    if (SUCCEEDED(response->get_Content(&raw)) && raw != nullptr) {
      // get_Content returned a reference of its own, which is adopted so that it is released once
      // the body is read.
      const auto content = Ref<IStream>::Adopt(raw);
      // The body is read in pieces until a read fails or gives 0 bytes. From a stream that fills
      // each read, 40000 bytes arrive as 16384, 16384 and 7232. A failed read keeps what came
      // before it. The stream is left where reading stopped, so using it again needs a rewind.
      char chunk[16384];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0) outcome.body.append(chunk, got);
    }
    return outcome;
  }

 private:
  template <class Handler>
  HRESULT Add(Handlers<Handler>& handlers, Handler* handler, EventRegistrationToken* token) {
    // Registering is refused once closed, but Remove is not, so a window may still remove its
    // tokens after Close; they are simply no longer found.
    if (closed_) return kInvalidState;
    const HRESULT hr = handlers.Add(handler, token, next_token_);
    CountHandlers();
    return hr;
  }
  template <class Handler>
  HRESULT Remove(Handlers<Handler>& handlers, EventRegistrationToken token) {
    handlers.Remove(token);
    CountHandlers();
    return S_OK;
  }
  void CountHandlers() {
    // The sizes are added up before the lock is taken, since the lists are touched only on the
    // window's thread.
    const int held = resource_requested_.size() + message_received_.size() + navigation_starting_.size() +
                     new_window_requested_.size() + process_failed_.size();
    std::lock_guard lock(Fake().mutex);
    // A view from before a reset is no longer the current one and must not overwrite the count of
    // the new run.
    if (Fake().view == this) Fake().seen.handlers = held;
  }

  Ref<ICoreWebView2Settings> settings_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  // Counted and released like the others, but none of the methods above raises this event.
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  std::wstring source_ = L"about:blank";
  // One counter for all five events.
  INT64 next_token_ = 0;
  UINT64 navigation_id_ = 0;
  bool closed_ = false;
};

// --- The controller and the environment --------------------------------------

class Controller final : public Object<ICoreWebView2Controller2> {
 public:
  // Takes over the only reference to a new view, so the view lives as long as the controller
  // unless the window or a job holds it too.
  Controller(HWND parent, Ref<WebView> view)
      : Object({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}),
        parent_(parent),
        view_(std::move(view)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::get_IsVisible");
    if (visible == nullptr) return E_POINTER;
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::put_IsVisible");
    if (closed_) return kInvalidState;
    visible_ = visible;
    // The recorded value starts at -1 although a controller starts visible, so a test can see
    // whether the window set the visibility itself.
    Record([&](FakeWebView2State& s) { s.visible = visible ? 1 : 0; });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::get_Bounds");
    if (bounds == nullptr) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::put_Bounds");
    if (closed_) return kInvalidState;
    bounds_ = bounds;
    Record([&](FakeWebView2State& s) {
      s.bounds_set = 1;
      s.bounds = bounds;
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::MoveFocus");
    if (closed_) return kInvalidState;
    Record([](FakeWebView2State& s) { ++s.focus_moves; });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::get_ParentWindow");
    if (parent == nullptr) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::NotifyParentWindowPositionChanged");
    return closed_ ? kInvalidState : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::Close");
    // Closing twice is fine. The flag is set before the view closes, so a handler's destructor
    // that calls Close again returns here at once.
    if (closed_) return S_OK;
    closed_ = true;
    view_->Close();
    // Recorded after the view has let go of its handlers, so a test that sees closed as 1 also
    // finds them dropped. Releasing the controller without calling Close does not set it.
    Record([](FakeWebView2State& s) { s.closed = 1; });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller::get_CoreWebView2");
    if (view == nullptr) return E_POINTER;
    *view = view_.get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller2::get_DefaultBackgroundColor");
    if (color == nullptr) return E_POINTER;
    *color = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Controller2::put_DefaultBackgroundColor");
    if (closed_) return kInvalidState;
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;  // the runtime takes opaque or transparent only
    background_ = color;
    Record([&](FakeWebView2State& s) {
      s.background_set = 1;
      s.background = color;
    });
    return S_OK;
  }

  NOT_USED(get_ZoomFactor, double*)
  NOT_USED(put_ZoomFactor, double)
  NOT_USED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_ZoomFactorChanged, EventRegistrationToken)
  NOT_USED(SetBoundsAndZoomFactor, RECT, double)
  NOT_USED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_MoveFocusRequested, EventRegistrationToken)
  NOT_USED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_GotFocus, EventRegistrationToken)
  NOT_USED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  NOT_USED(remove_LostFocus, EventRegistrationToken)
  NOT_USED(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*,
           EventRegistrationToken*)
  NOT_USED(remove_AcceleratorKeyPressed, EventRegistrationToken)
  NOT_USED(put_ParentWindow, HWND)

 private:
  HWND parent_;
  Ref<WebView> view_;
  RECT bounds_{};
  BOOL visible_ = TRUE;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};  // the runtime's default: opaque white
  bool closed_ = false;
};

class Environment final : public Object<ICoreWebView2Environment> {
 public:
  Environment() : Object({&IID_ICoreWebView2Environment}) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Environment::CreateCoreWebView2Controller");
    // Bad arguments fail right here, and the handler is then not called. Everything later is
    // reported through the handler.
    if (handler == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    Record([&](FakeWebView2State& s) { s.parent = parent; });
    // The caller may release its handler as soon as this returns, so the job holds its own
    // reference.
    auto done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::Share(handler);
    PostToWindow([parent, done] {
      // Creating the WebView makes it the current one in the shared state, so the tests' calls can
      // already reach it when the handler runs.
      auto controller = Ref<Controller>::Adopt(new Controller(parent, Ref<WebView>::Adopt(new WebView)));
      Record([](FakeWebView2State& s) { ++s.controllers; });
      // The handler has to take its own reference to the controller. The one held here ends with
      // the job, and without another the controller and its view are destroyed at once.
      done->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Environment::CreateWebResourceResponse");
    // The new object's first reference goes straight to the caller. A null reason or null headers
    // become empty strings, and a null stream is allowed.
    if (response == nullptr) return E_POINTER;
    *response = new WebResourceResponse(content, status, reason == nullptr ? L"" : reason,
                                        headers == nullptr ? L"" : headers);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    WINDOW_THREAD_ONLY(L"ICoreWebView2Environment::get_BrowserVersionString");
    return CopyOut(L"0.0.0.0 (test runtime)", version);
  }
  NOT_USED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
           EventRegistrationToken*)
  NOT_USED(remove_NewBrowserVersionAvailable, EventRegistrationToken)
};

// Runs fn(view, result) on the window's thread when a web view is open.
template <class Result>
HRESULT WithView(DWORD timeout_ms, std::function<void(WebView&, Result&)> fn, Result& out) {
  return RunOnWindowThread<Result>(
      timeout_ms,
      [fn = std::move(fn)](Result& result) {
        // A plain pointer is read under the lock and used after it. That relies on this job
        // running on the window's thread and on the view being released there too.
        WebView* view;
        {
          std::lock_guard lock(Fake().mutex);
          view = Fake().view;
        }
        // Without an open view fn is not called, and the caller gets the failure along with a
        // default result.
        if (view == nullptr || view->closed()) return kInvalidState;
        const Ref<WebView> keep = Ref<WebView>::Share(view);  // a handler may close the window meanwhile
        fn(*keep.get(), result);
        return S_OK;
      },
      out);
}

}  // namespace

// The loader's entry point, as WebView2.h declares it.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The browser folder, the data folder and the options are ignored. The calling thread becomes
  // the window's thread and has to run a message loop, or the handler is never called.
  if (handler == nullptr) return E_POINTER;
  // Created before the shared state is touched, so a failure leaves the earlier thread and
  // dispatcher in place.
  HWND dispatcher = MakeDispatcher();
  if (dispatcher == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  {
    std::lock_guard lock(Fake().mutex);
    Fake().window_thread = GetCurrentThreadId();
    Fake().dispatcher = dispatcher;
    ++Fake().seen.environments;
  }
  auto done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Share(handler);
  // Posted to the dispatcher just made and not through PostToWindow, so a reset or another
  // environment in between cannot redirect or lose this job.
  Post(dispatcher, [done] {
    // Lives only for the job unless the handler takes a reference to it.
    auto environment = Ref<Environment>::Adopt(new Environment);
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

FAKE_WEBVIEW2_API void FakeWebView2_Reset() {
  // Everything changes under one lock, so no other thread sees a half-reset state. The old
  // dispatcher is only forgotten, not destroyed, which lets jobs already in its queue run.
  std::lock_guard lock(Fake().mutex);
  Fake().seen = FreshState();
  Fake().posted.clear();
  // Cuts off the objects still alive: their destructors no longer change live_objects, which has
  // just gone back to its fresh value.
  ++Fake().generation;
  Fake().window_thread = 0;
  Fake().dispatcher = nullptr;
  Fake().view = nullptr;
}

FAKE_WEBVIEW2_API void FakeWebView2_GetState(FakeWebView2State* state) {
  // Copies the whole state under the lock, so the fields belong to the same moment. state must not
  // be null.
  std::lock_guard lock(Fake().mutex);
  *state = Fake().seen;
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_WaitNavigated(DWORD timeout_ms, HWND* parent, wchar_t* uri,
                                                     DWORD uri_size) {
  std::unique_lock lock(Fake().mutex);
  // Returns at once if a navigation has happened since the last reset, so waiting for a new one
  // needs a reset first.
  if (!Fake().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [] { return Fake().seen.navigated != 0; })) {
    return kTimedOut;
  }
  if (parent != nullptr) *parent = Fake().seen.parent;
  // uri_size counts the terminator: with 5, an address beginning with https yields the 4
  // characters http. Either output may be left out by passing null.
  if (uri != nullptr && uri_size > 0) lstrcpynW(uri, Fake().seen.uri, static_cast<int>(uri_size));
  return S_OK;
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_Request(const wchar_t* uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                               DWORD timeout_ms, FakeWebView2Response* response) {
  if (uri == nullptr || response == nullptr) return E_POINTER;
  *response = FakeWebView2Response{};
  RequestOutcome outcome;
  // The job gets a copy of the address, because it may run after this call has timed out and the
  // caller's buffer is gone.
  const HRESULT hr = WithView<RequestOutcome>(
      timeout_ms,
      [target = std::wstring(uri), context](WebView& view, RequestOutcome& result) {
        result = view.Request(target, context);
      },
      outcome);
  // The response was zeroed above, so after a failure it holds nulls and can still be passed to
  // FakeWebView2_FreeResponse.
  if (FAILED(hr)) return hr;
  response->handled = outcome.handled;
  response->status = outcome.status;
  CopyOut(outcome.reason, &response->reason);
  CopyOut(outcome.headers, &response->headers);
  // The extra byte keeps the allocation from being zero-sized for an empty body. It is not written
  // or counted in body_size, so the body must be read by its size and not as a terminated string.
  response->body = static_cast<BYTE*>(CoTaskMemAlloc(outcome.body.size() + 1));
  if (response->body != nullptr) {
    std::memcpy(response->body, outcome.body.data(), outcome.body.size());
    response->body_size = static_cast<ULONG>(outcome.body.size());
  }
  // S_OK means that the request was played, not that it was answered; handled tells that.
  return S_OK;
}

FAKE_WEBVIEW2_API void FakeWebView2_FreeResponse(FakeWebView2Response* response) {
  // The three buffers were allocated one by one and are freed the same way. The structure is
  // zeroed afterwards, so freeing it twice does no harm.
  CoTaskMemFree(response->reason);
  CoTaskMemFree(response->headers);
  CoTaskMemFree(response->body);
  *response = FakeWebView2Response{};
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_PageMessage(const wchar_t* message, int as_string, DWORD timeout_ms) {
  if (message == nullptr) return E_POINTER;
  // WithView needs a result to hand back, and a message has none. The call still waits until the
  // handlers have run.
  bool unused = false;
  return WithView<bool>(
      timeout_ms,
      [text = std::wstring(message), as_string](WebView& view, bool&) {
        view.DeliverMessage(text, as_string != 0);
      },
      unused);
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_NextPosted(DWORD timeout_ms, wchar_t** json) {
  if (json == nullptr) return E_POINTER;
  *json = nullptr;
  // *json is already null at this point, so it stays null on a timeout. A message that arrived
  // before the call is returned without waiting.
  std::unique_lock lock(Fake().mutex);
  if (!Fake().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [] { return !Fake().posted.empty(); })) {
    return kTimedOut;
  }
  // Copied before the pop, which destroys the element. The caller owns the copy and frees it with
  // CoTaskMemFree.
  const HRESULT hr = CopyOut(Fake().posted.front(), json);
  Fake().posted.pop_front();
  return hr;
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_StartNavigation(const wchar_t* uri, DWORD timeout_ms,
                                                       BOOL* cancelled) {
  if (uri == nullptr || cancelled == nullptr) return E_POINTER;
  bool result = false;
  // Plays a navigation that the page itself starts: the handlers are asked, but unlike Navigate
  // nothing is recorded and the source stays. If the call fails, result is still false, so
  // *cancelled becomes FALSE and only the HRESULT tells the difference.
  const HRESULT hr = WithView<bool>(
      timeout_ms,
      [target = std::wstring(uri)](WebView& view, bool& out) { out = view.StartNavigation(target); }, result);
  *cancelled = result;
  return hr;
}

FAKE_WEBVIEW2_API HRESULT FakeWebView2_RequestNewWindow(const wchar_t* uri, DWORD timeout_ms, BOOL* handled) {
  if (uri == nullptr || handled == nullptr) return E_POINTER;
  bool result = false;
  // As above, *handled is FALSE after a failure too, so the HRESULT has to be checked first.
  const HRESULT hr = WithView<bool>(
      timeout_ms,
      [target = std::wstring(uri)](WebView& view, bool& out) { out = view.RequestNewWindow(target); },
      result);
  *handled = result;
  return hr;
}
