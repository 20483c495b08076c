#include "platform/console.hpp"

namespace ruro::platform {

// A Linux program always has the terminal (or the log) it was started with.
void UseParentConsole() {}

bool OpenConsole(const std::string&) {
  return false;
}

}  // namespace ruro::platform
