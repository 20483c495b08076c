#include <windows.h>

#include <cstdio>

#include "platform/console.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {
namespace {

// A redirected stream (a file, a pipe) keeps its target.
bool Usable(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void ReopenOnConsole(bool out, bool err) {
  if (out) std::freopen("CONOUT$", "w", stdout);
  if (err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  ReopenOnConsole(!out, !err);
}

bool OpenConsole(const std::string& title) {
  if (GetConsoleWindow() != nullptr) return false;  // started from one, or opened before
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  // Even without a window to show (a service session), a console brings Ctrl+C to the stop handler.
  if (!AllocConsole()) return false;
  ReopenOnConsole(!out, !err);
  SetConsoleTitleW(Widen(title).c_str());
  return GetConsoleWindow() != nullptr;
}

}  // namespace ruro::platform
