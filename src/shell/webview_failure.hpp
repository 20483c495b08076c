// What the window says when the web view cannot start (no WebView2 Runtime on
// the machine, a damaged installation), before offering the browser instead.
#pragma once

#include <cstdint>
#include <string>

namespace ruro::shell {

// The step of opening the web view that failed.
enum class WebViewStep {
  kLoadLoader,         // WebView2Loader.dll beside the program could not be loaded
  kFindEntryPoint,     // the loader lacks CreateCoreWebView2EnvironmentWithOptions
  kCreateEnvironment,  // the runtime is missing or would not start
  kCreateController,   // the runtime started but gave no web view
  kRuntimeStopped,     // the web view's processes ended while the page was open
};

struct WebViewFailure {
  WebViewStep step;
  std::uint32_t code;  // the HRESULT, or the Win32 error of a failed load
};

// The message box's text: what went wrong in words a head teacher can act on,
// the code for whoever helps them, and the question whether to go on in the
// browser (the box's Yes).
std::string WebViewFailureText(const WebViewFailure& failure);

}  // namespace ruro::shell
