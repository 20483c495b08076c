/*
 * Fills the buffer from the system's preferred generator, piece by piece.
 */
#include <fmt/format.h>
#include <windows.h>
// After windows.h:
#include <bcrypt.h>

#include "platform/random.hpp"

namespace ruro::platform {

Result<void> RandomBytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    // The length parameter is a 32-bit ULONG, so size is split: 0x18000000 bytes take two passes,
    // 0x10000000 then 0x8000000.
    const ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
    if (const NTSTATUS status = BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        status != 0)
      return Fail(fmt::format("BCryptGenRandom: status {:#x}", static_cast<unsigned long>(status)));
    out += chunk;
    size -= chunk;
  }
  return {};
}

}  // namespace ruro::platform
