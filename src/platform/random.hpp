// Bytes from the operating system's random source, for secrets such as the
// browser-mode token.
#pragma once

#include <cstddef>

namespace ruro::platform {

// Fills size bytes; false only when the system has no random source to give.
bool RandomBytes(unsigned char* out, std::size_t size);

}  // namespace ruro::platform
