/*
 * Turns an errno value into an Error using strerror's text.
 */
#include "platform/system_error.hpp"

#include <cstring>

namespace ruro::platform {

Error SystemError(int err) {
  return Error(std::strerror(err));
}

}  // namespace ruro::platform
