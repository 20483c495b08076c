/*
 * Builds the failure text for each listed WebView step and error code, and checks that it holds
 * the advice, the code and the closing offer of the web browser.
 */
#include "shell/webview_failure.hpp"

#include <gtest/gtest.h>

namespace ruro::shell {
namespace {

TEST(WebViewFailureTest, EachFailureSaysWhatToDoAndOffersTheBrowser) {
  struct Case {
    WebViewFailure failure;
    const char* says;
    // The code is shown as eight upper-case hex digits padded with zeros, so 126 appears as
    // "0x0000007E".
    const char* code;
  };
  const Case cases[] = {
      {{WebViewStep::kLoadLoader, 126}, "Installing radaruv Ruro again", "0x0000007E"},
      {{WebViewStep::kFindEntryPoint, 127}, "WebView2Loader.dll", "0x0000007F"},
      {{WebViewStep::kCreateEnvironment, 0x80070002},
       "WebView2 Runtime, which is not installed",
       "0x80070002"},
      {{WebViewStep::kCreateController, 0x80070005}, "access denied", "0x80070005"},
      {{WebViewStep::kCreateEnvironment, 0x80070070}, "the disk is full", "0x80070070"},
      {{WebViewStep::kCreateController, 0x80004005}, "could not start on this computer", "0x80004005"},
      {{WebViewStep::kRuntimeStopped, 0}, "stopped unexpectedly", "0x00000000"},
  };
  for (const Case& c : cases) {
    const std::string text = WebViewFailureText(c.failure);
    // A substring is enough here, so the wording around it may change without breaking the row.
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Error code: ") + c.code), std::string::npos) << text;
    EXPECT_TRUE(
        text.ends_with("Continue in your web browser instead? The school's data is the same either way."))
        << text;
  }
}

}  // namespace
}  // namespace ruro::shell
