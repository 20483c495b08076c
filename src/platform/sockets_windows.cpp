/*
 * Turns on SO_EXCLUSIVEADDRUSE before bind; Winsock takes the option value as bytes, hence the
 * cast.
 */
#include <winsock2.h>

#include "platform/sockets.hpp"

namespace ruro::platform {

void SetListenOptions(std::uintptr_t socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace ruro::platform
