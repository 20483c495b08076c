// What a File is on both systems; the system calls are in files_posix.cpp and files_windows.cpp.
#include "platform/files.hpp"

#include <cstring>

namespace ruro::platform {

std::string ErrorText(int err) {
  return std::strerror(err);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() {
  Close();
}

}  // namespace ruro::platform
