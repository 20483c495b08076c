#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h:
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/loopback.hpp"

namespace ruro::test_platform {
namespace {

using namespace std::chrono_literals;

// The few places where Winsock differs from BSD sockets.
#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
// Windows raises no SIGPIPE, so there is nothing to suppress.
constexpr int kSendFlags = 0;
Socket NewSocket() {
  return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}
void CloseSocket(Socket s) {
  closesocket(s);
}
int PollSocket(pollfd& p, int timeout_ms) {
  return WSAPoll(&p, 1, timeout_ms);
}
// Winsock does not report its errors through errno, so the retry loops below simply never retry on
// Windows.
bool Interrupted() {
  return false;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed connection fails the send, not the test binary
Socket NewSocket() {
  return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
void CloseSocket(Socket s) {
  close(s);
}
int PollSocket(pollfd& p, int timeout_ms) {
  return poll(&p, 1, timeout_ms);
}
bool Interrupted() {
  return errno == EINTR;
}
#endif

Socket AsSocket(std::intptr_t s) {
  return static_cast<Socket>(s);
}

// Port and address are stored in network byte order. Port 0 asks the system to pick one at bind.
sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

bool UseSockets() {
#ifdef _WIN32
  // Winsock must be started before the first socket call. The static runs this once per process,
  // even with several threads calling, and later calls return the remembered result.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
#else
  return true;
#endif
}

// A failed connection is not thrown: socket_ holds kNoSocket, which the other methods check before
// they use it.
RawConnection::RawConnection(int port) {
  UseSockets();
  Socket s = NewSocket();
  const sockaddr_in addr = Loopback(port);
  if (s != kNoSocket && connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    CloseSocket(s);
    s = kNoSocket;
  }
  socket_ = static_cast<std::intptr_t>(s);
}

RawConnection::~RawConnection() {
  if (AsSocket(socket_) != kNoSocket) CloseSocket(AsSocket(socket_));
}

// send may take only part of the bytes, so the rest is offered again: if 10 bytes are given and 4
// taken, the view moves on to the last 6. True means that the system accepted everything, not that
// the peer has read it.
bool RawConnection::Send(std::string_view bytes) {
  const Socket s = AsSocket(socket_);
  while (s != kNoSocket && !bytes.empty()) {
    const auto n = send(s, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
    if (n < 0 && Interrupted()) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return s != kNoSocket;
}

// True while the connection is open and quiet. A zero timeout makes poll return at once, and data,
// a close by the peer or an error all make the result nonzero.
bool RawConnection::Waiting() const {
  const Socket s = AsSocket(socket_);
  pollfd p{s, POLLIN, 0};
  return s != kNoSocket && PollSocket(p, 0) == 0;
}

// The end of the answer is the peer closing the connection, so a peer that keeps it open leads to
// nullopt, and whatever was read is dropped. The limit covers the whole answer, not each read.
// Without a connection the result is an empty string.
std::optional<std::string> RawConnection::ReadToEnd(std::chrono::milliseconds within) {
  const Socket s = AsSocket(socket_);
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::string answer;
  while (s != kNoSocket) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    pollfd p{s, POLLIN, 0};
    const int ready = PollSocket(p, static_cast<int>(left.count()));
    if (ready < 0 && Interrupted()) continue;
    if (ready <= 0) return std::nullopt;
    char buf[4096];
    const auto n = recv(s, buf, sizeof buf, 0);
    if (n < 0 && Interrupted()) continue;
    if (n <= 0) break;  // closed, or reset after the answer
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer;
}

// Binds to port 0, reads back the number the system chose, and closes the socket again so that the
// caller can bind it. Returns -1 when either step fails.
int FreePort() {
  UseSockets();
  const Socket s = NewSocket();
  sockaddr_in addr = Loopback(0);
  socklen_t size = sizeof addr;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  CloseSocket(s);
  return port;
}

#ifdef _WIN32
// The system's TCP tables name each listening socket's process; Wine's name none
// (its server holds the sockets), so there the port tells.
std::vector<std::string> ListeningAddresses(int pid, int port) {
  // The tables keep the port in network byte order: 8080 (0x1F90) reads as 0x901F on a
  // little-endian machine until ntohs swaps it.
  const auto ours = [&](DWORD owner, DWORD local_port) {
    return static_cast<int>(owner) == pid || (owner == 0 && ntohs(static_cast<u_short>(local_port)) == port);
  };
  std::vector<std::string> listening;
  for (const ULONG family : {AF_INET, AF_INET6}) {
    // Starts with 64 KiB. When that is too small the call stores the needed size, and the loop
    // tries again because the table can grow between two calls.
    std::vector<unsigned char> table(1 << 16);
    for (;;) {
      DWORD size = static_cast<DWORD>(table.size());
      const DWORD rc =
          GetExtendedTcpTable(table.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
      if (rc == ERROR_INSUFFICIENT_BUFFER) {
        table.resize(size);
        continue;
      }
      // This text cannot equal a real entry, so a failed query does not look like a process with
      // no listeners.
      if (rc != NO_ERROR) return {"<no TCP table>"};
      break;
    }
    if (family == AF_INET) {
      const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        if (!ours(row.dwOwningPid, row.dwLocalPort)) continue;
        // /proc prints the address's four bytes as one host-order word.
        listening.push_back(
            fmt::format("{:08X}:{:04X}", row.dwLocalAddr, ntohs(static_cast<u_short>(row.dwLocalPort))));
      }
    } else {
      const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = rows->table[i];
        if (!ours(row.dwOwningPid, row.dwLocalPort)) continue;
        std::string address;
        // The 16 address bytes are printed as four such words, so ::1 ends in 01000000. memcpy
        // reads them without relying on alignment.
        for (int word = 0; word < 4; ++word) {
          std::uint32_t w = 0;
          std::memcpy(&w, row.ucLocalAddr + 4 * word, 4);
          address += fmt::format("{:08X}", w);
        }
        listening.push_back(fmt::format("{}:{:04X}", address, ntohs(static_cast<u_short>(row.dwLocalPort))));
      }
    }
  }
  return listening;
}
#else
// /proc names the sockets a process holds by inode, and the TCP tables their state.
std::vector<std::string> ListeningAddresses(int pid, int) {
  namespace fs = std::filesystem;
  std::set<std::string> inodes;
  std::error_code ec;
  // With ec given, a process that does not exist yields an empty range instead of an exception,
  // and so an empty result.
  for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    // Drops the 8 characters of "socket:[" and the final bracket: "socket:[12345]" has 14
    // characters, so 14 - 9 = 5 are kept, "12345".
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> listening;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      // Fields are split at blanks. Pairs joined by a colon, such as the two queue sizes, count as
      // one, which makes the inode the tenth.
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >>
          inode;
      // The tables list sockets of other processes too, so the inode has to be among those found
      // under the pid.
      if (state == "0A" && inodes.contains(inode)) listening.push_back(local);  // 0A: LISTEN
    }
  }
  return listening;
}
#endif

}  // namespace ruro::test_platform
