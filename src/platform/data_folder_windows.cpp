/*
 * Builds the data folder's path on the shell's roaming folder, creating nothing.
 */
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/data_folder.hpp"
#include "platform/paths.hpp"

namespace ruro::platform {

std::string DefaultDataDir() {
  std::filesystem::path base = ".";
  PWSTR roaming = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming) == S_OK &&
      roaming != nullptr && *roaming != L'\0') {
    base = std::filesystem::path(roaming);
  }
  // The buffer is the caller's to free even when the lookup failed; null is accepted.
  CoTaskMemFree(roaming);
  return ToUtf8(base / "radaruv-ruro");
}

}  // namespace ruro::platform
