// Browser mode's listening socket, set up the way each system needs.
#pragma once

#include <cstdint>

namespace ruro::platform {

// Called on the socket before it is bound. POSIX: address reuse only (not port
// sharing), so a quick restart binds at once. Windows: exclusive use, since
// address reuse there would let another program take over the bound port.
void SetListenOptions(std::uintptr_t socket);

}  // namespace ruro::platform
