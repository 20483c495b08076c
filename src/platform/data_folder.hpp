// Where the school's data lives when no --data-dir is given.
#pragma once

#include <string>

namespace ruro::platform {

// "radaruv-ruro" in the user's configuration folder: $XDG_CONFIG_HOME or ~/.config
// on Linux, the roaming application-data folder on Windows; in the working folder
// when the system names none.
std::string DefaultDataDir();

}  // namespace ruro::platform
