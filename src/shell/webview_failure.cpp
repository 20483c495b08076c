/*
 * Builds the message shown when the web view fails, ending with an offer to continue in the
 * browser. The failed step is considered first, and the error code only where the step alone does
 * not explain the cause.
 */
#include "shell/webview_failure.hpp"

#include <fmt/format.h>

namespace ruro::shell {
namespace {

constexpr std::uint32_t kFileNotFound = 0x80070002;  // HRESULT of ERROR_FILE_NOT_FOUND: no runtime installed
constexpr std::uint32_t kAccessDenied = 0x80070005;
constexpr std::uint32_t kDiskFull = 0x80070070;

std::string What(const WebViewFailure& failure) {
  switch (failure.step) {
    case WebViewStep::kLoadLoader:
    case WebViewStep::kFindEntryPoint:
      return "A file of radaruv Ruro is missing or damaged (WebView2Loader.dll). Installing radaruv Ruro "
             "again mends it.";
    case WebViewStep::kRuntimeStopped:
      return "Microsoft Edge WebView2, which shows radaruv Ruro's pages, stopped unexpectedly.";
    case WebViewStep::kCreateEnvironment:
    case WebViewStep::kCreateController:
      // Creating the environment or the controller can fail for many reasons, so these steps go on
      // to the code below.
      break;
  }
  switch (failure.code) {
    case kFileNotFound:
      return "radaruv Ruro shows its pages with Microsoft Edge WebView2 Runtime, which is not installed on "
             "this computer. It comes with Windows 11 and current Windows 10; Windows Update or the "
             "computer's administrator can install it.";
    case kAccessDenied:
      return "Microsoft Edge WebView2 could not use its folder on this computer (access denied).";
    case kDiskFull:
      return "Microsoft Edge WebView2 could not start: the disk is full.";
    default:
      return "Microsoft Edge WebView2, which shows radaruv Ruro's pages, could not start on this computer.";
  }
}

}  // namespace

std::string WebViewFailureText(const WebViewFailure& failure) {
  // The code is padded to eight upper-case hex digits: kDiskFull prints as 0x80070070. It is
  // included for every failure, also where the text does not depend on it.
  return fmt::format(
      "{}\n\nError code: 0x{:08X}.\n\nContinue in your web browser instead? The school's data is the same "
      "either way.",
      What(failure), failure.code);
}

}  // namespace ruro::shell
