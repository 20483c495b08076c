// The test runtime's controls. WebView2Loader.dll of the tests is a stand-in for
// the WebView2 runtime, which Wine cannot run: the window under test gets its
// environment, controller and web view from it, and a test uses these functions
// to see what the window asked for and to play the page's part (requests,
// messages, navigations). Call them from any thread but the window's; work on
// the web view runs on the window's thread, and every wait is bounded by
// timeout_ms. Results are HRESULTs: S_OK; HRESULT_FROM_WIN32(ERROR_TIMEOUT) when
// the window's thread did not get to it in time; HRESULT_FROM_WIN32(
// ERROR_INVALID_STATE) when there is no web view yet or it was closed.
#pragma once

#include <windows.h>

#include "WebView2.h"

#ifdef FAKE_WEBVIEW2_BUILD
#define FAKE_WEBVIEW2_API extern "C" __declspec(dllexport)
#else
#define FAKE_WEBVIEW2_API extern "C" __declspec(dllimport)
#endif

// What the window has set so far. Flags are -1 until the window sets them.
struct FakeWebView2State {
  int environments;  // CreateCoreWebView2EnvironmentWithOptions calls
  HWND parent;       // the controller's parent window
  int controllers;   // controllers handed to the window
  int navigated;     // 1 once a Navigate went ahead (its NavigationStarting not cancelled)
  wchar_t uri[512];  // the uri of that navigation
  int dev_tools_enabled;
  int status_bar_enabled;
  int host_objects_allowed;
  int default_context_menus_enabled;
  int background_set;
  COREWEBVIEW2_COLOR background;
  int bounds_set;
  RECT bounds;
  int visible;
  int focus_moves;         // MoveFocus calls
  int closed;              // the controller's Close was called
  int handlers;            // event handlers the runtime holds now
  long live_objects;       // runtime objects not yet released by everyone
  int wrong_thread_calls;  // calls from a thread other than the window's: the real runtime refuses them
  wchar_t wrong_thread_call[64];  // the first of them
};

// What a replayed request got.
struct FakeWebView2Response {
  int handled;  // a handler set a response; 0 when no filter matched or no handler answered
  int status;
  wchar_t* reason;  // these three from CoTaskMemAlloc: free with FakeWebView2_FreeResponse
  wchar_t* headers;
  BYTE* body;
  ULONG body_size;
};

// Forgets everything of the last window; call while no window runs.
FAKE_WEBVIEW2_API void FakeWebView2_Reset();
FAKE_WEBVIEW2_API void FakeWebView2_GetState(FakeWebView2State* state);
// Waits until a navigation went ahead; parent and uri may be null.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_WaitNavigated(DWORD timeout_ms, HWND* parent, wchar_t* uri,
                                                     DWORD uri_size);
// Plays a request through the filters and WebResourceRequested handlers, as the page's load would.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_Request(const wchar_t* uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                               DWORD timeout_ms, FakeWebView2Response* response);
FAKE_WEBVIEW2_API void FakeWebView2_FreeResponse(FakeWebView2Response* response);
// Delivers chrome.webview.postMessage(message) through WebMessageReceived. as_string 0 sends
// message as JSON of a non-string value (postMessage({...})), which TryGetWebMessageAsString refuses.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_PageMessage(const wchar_t* message, int as_string, DWORD timeout_ms);
// Takes the oldest JSON the window posted to the page (CoTaskMemFree it), waiting for one.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_NextPosted(DWORD timeout_ms, wchar_t** json);
// Raises NavigationStarting for uri; *cancelled tells whether a handler cancelled it.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_StartNavigation(const wchar_t* uri, DWORD timeout_ms, BOOL* cancelled);
// Raises NewWindowRequested for uri; *handled tells whether a handler marked it handled.
FAKE_WEBVIEW2_API HRESULT FakeWebView2_RequestNewWindow(const wchar_t* uri, DWORD timeout_ms, BOOL* handled);
