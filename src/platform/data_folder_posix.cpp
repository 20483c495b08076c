/*
 * Picks the data folder from the environment and only names it, creating nothing.
 */
#include <cstdlib>

#include "platform/data_folder.hpp"
#include "platform/paths.hpp"

namespace ruro::platform {

std::string DefaultDataDir() {
  std::filesystem::path config;
  // A relative value is passed over: XDG_CONFIG_HOME=conf falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::filesystem::path(home) / ".config";
  } else {
    config = ".";
  }
  return ToUtf8(config / "radaruv-ruro");
}

}  // namespace ruro::platform
