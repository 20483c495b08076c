// Plain TCP on 127.0.0.1 for the tests that talk to a running server: raw
// connections, a free port, and the sockets a process listens on.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruro::test_platform {

// Makes sockets usable in this process (Windows needs it once before any socket
// or HTTP client); true when they are.
bool UseSockets();

// A plain TCP connection to a local server, for the requests a client library
// would tidy up or refuse to send: odd paths, bodies without a length, requests
// left unfinished.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Send(std::string_view bytes);
  // True while the server has neither answered nor closed the connection.
  bool Waiting() const;
  // Everything the server sends until it closes the connection; nullopt when it
  // keeps the connection open past the time.
  std::optional<std::string> ReadToEnd(std::chrono::milliseconds within);

 private:
  std::intptr_t socket_;
};

// A port nobody listens on at the moment of the call.
int FreePort();

// The local addresses of every socket process pid listens on, over IPv4 and IPv6,
// in /proc/net/tcp's hex form ("0100007F:1F90" is 127.0.0.1:8080). Where the
// system does not say which process a socket is of (Wine), every one on port.
std::vector<std::string> ListeningAddresses(int pid, int port);

}  // namespace ruro::test_platform
