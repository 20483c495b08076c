/*
 * Fills the buffer from getrandom, looping until every byte has arrived.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/random.hpp"
#include "platform/system_error.hpp"

namespace ruro::platform {

Result<void> RandomBytes(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // May give fewer bytes than asked or be interrupted (EINTR); got keeps the progress.
    const ssize_t n = getrandom(out + got, size - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return Wrap("getrandom", SystemError(errno));
    }
  }
  return {};
}

}  // namespace ruro::platform
