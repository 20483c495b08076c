#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.hpp"

namespace ruro::platform {

int File::CreateNew(const std::string& path, File& out) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  out = File();
  out.handle_ = fd;
  return 0;
}

int File::OpenRead(const std::string& path, File& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  out = File();
  out.handle_ = fd;
  return 0;
}

std::int64_t File::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int File::WriteAll(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(static_cast<int>(handle_), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? EIO : errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int File::Sync() {
  return ::fsync(static_cast<int>(handle_)) == 0 ? 0 : errno;
}

int File::Close() {
  if (handle_ == kClosed) return 0;
  const int rc = ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  return rc == 0 ? 0 : errno;
}

namespace {

void Fill(const struct stat& st, File::Info& info) {
  info.regular = S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

}  // namespace

int File::Stat(Info& info) const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int StatPath(const std::string& path, File::Info& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  return rc == 0 ? 0 : err;
}

int CreateFolders(const std::string& dir) {
  // Folders come out 0755 whatever more the user's mask allows.
  const mode_t old_mask = ::umask(0);
  ::umask(old_mask | 022);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::umask(old_mask);
  if (ec) return ec.value();
  if (!std::filesystem::is_directory(dir, ec)) return ENOTDIR;
  return 0;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace ruro::platform
