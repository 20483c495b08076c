#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "platform/open_link.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {

bool OpenInBrowser(const std::string& url) {
  // Only our own http://127.0.0.1 link comes here, never a name from a file.
  const auto result = ShellExecuteW(nullptr, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace ruro::platform
