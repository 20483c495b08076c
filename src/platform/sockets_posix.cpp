/*
 * Turns on SO_REUSEADDR, which has to happen before bind to count.
 */
#include <sys/socket.h>

#include "platform/sockets.hpp"

namespace ruro::platform {

void SetListenOptions(std::uintptr_t socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace ruro::platform
