// What a File is on both systems; the system calls are in files_posix.cpp and files_windows.cpp.
#include "platform/files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <random>

#include "platform/system_error.hpp"

namespace ruro::platform {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() {
  (void)Close();
}

Result<NamedFile> CreateUniqueFile(const std::string& prefix) {
  // Exclusive creation under a random name rather than mkstemp, whose files are always 0600.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const Error taken = SystemError(EEXIST);
  Error last = taken;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = fmt::format("{}{:012x}", prefix, random() & 0xFFFFFFFFFFFFull);
    auto file = File::CreateNew(path);
    if (file) return NamedFile{std::move(*file), std::move(path)};
    last = std::move(file.error());
    if (!(last == taken)) break;
  }
  return Fail(std::move(last));
}

}  // namespace ruro::platform
