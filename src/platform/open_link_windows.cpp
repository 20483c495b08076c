#include <fmt/format.h>
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "platform/open_link.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {

Result<void> OpenInBrowser(const std::string& url) {
  // Only our own http://127.0.0.1 link comes here, never a name from a file.
  const auto result = ShellExecuteW(nullptr, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values up to 32 are ShellExecute's error codes.
  if (const auto code = reinterpret_cast<INT_PTR>(result); code <= 32)
    return Fail(fmt::format("ShellExecute: error {}", static_cast<long long>(code)));
  return {};
}

}  // namespace ruro::platform
