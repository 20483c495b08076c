/*
 * Holds the part of ChildProcess common to all platforms: ReadLine and Wait loop over ReadSome and
 * Reap, which each platform defines, until they have a line, the end of output or the deadline.
 */
#include "support/child_process.hpp"

#include <thread>

namespace ruro::test_platform {

using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
// A Windows program's text output ends its lines with "\r\n"; the tests compare text.
void NormalizeLineEnds(std::string& text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
}
#else
void NormalizeLineEnds(std::string&) {}
#endif

}  // namespace

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (out_.find('\n') == std::string::npos) {
    if (!ReadSome(out_stream_, out_, deadline)) return std::nullopt;
    // The whole buffer is scanned again, since a '\r' may end one read and its '\n' begin the
    // next.
    NormalizeLineEnds(out_);
  }
  const std::size_t end = out_.find('\n');
  std::string line = out_.substr(0, end);
  out_.erase(0, end + 1);
  return line;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (ReadSome(out_stream_, out_, deadline)) {
  }
  while (ReadSome(err_stream_, err_, deadline)) {
  }
  NormalizeLineEnds(out_);
  NormalizeLineEnds(err_);
  // The pipes can close a moment before the child ends, so its status is polled, at least once
  // even past the deadline.
  for (;;) {
    if (auto status = Reap()) return status;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace ruro::test_platform
