#include <windows.h>
// After windows.h:
#include <bcrypt.h>

#include "platform/random.hpp"

namespace ruro::platform {

bool RandomBytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
    if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    out += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace ruro::platform
