// Bytes from the operating system's random source, for secrets such as the
// browser-mode token.
#pragma once

#include <cstddef>

#include "error/error.hpp"

namespace ruro::platform {

// Fills size bytes; fails only when the system has no random source to give.
Result<void> RandomBytes(unsigned char* out, std::size_t size);

}  // namespace ruro::platform
