/*
 * Carries out the file operations with POSIX calls; File's handle_ holds the descriptor from
 * CreateNew or OpenRead until Close. Failures are built from errno, so it must be read before
 * another call can overwrite it. For a replacement that lasts through a power cut, write, Sync,
 * RenameOver, then SyncFolder on the containing folder, because rename alone does not flush the
 * folder's entry.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.hpp"
#include "platform/system_error.hpp"

namespace ruro::platform {
namespace {

std::unexpected<Error> LastError() {
  return Fail(SystemError(errno));
}

File::Info InfoOf(const struct stat& st) {
  return {S_ISREG(st.st_mode) != 0, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

}  // namespace

Result<File> File::CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return LastError();
  return File(fd);
}

Result<File> File::OpenRead(const std::string& path) {
  // O_NONBLOCK stays set after opening, so reading a pipe whose writer is silent fails with EAGAIN
  // instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return LastError();
  return File(fd);
}

Result<std::size_t> File::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal that arrives before any byte was read is no failure; the read is repeated.
    if (errno != EINTR) return LastError();
  }
}

Result<void> File::WriteAll(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    // One call may take only part: if 4 of 10 bytes went, the next round writes 6 from data + 4.
    const ssize_t n = ::write(static_cast<int>(handle_), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A count of zero sets no errno, and retrying it could loop forever.
    if (n == 0) return Fail(SystemError(EIO));
    if (n < 0) return LastError();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> File::Sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return LastError();
  return {};
}

Result<void> File::Close() {
  if (handle_ == kClosed) return {};
  const int rc = ::close(static_cast<int>(handle_));
  // Forgotten even when close fails: Linux has already released the number, and closing it again
  // could hit another file.
  handle_ = kClosed;
  if (rc != 0) return LastError();
  return {};
}

Result<File::Info> File::Stat() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return LastError();
  return InfoOf(st);
}

Result<File::Info> StatPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  return InfoOf(st);
}

Result<void> RenameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
  return {};
}

Result<void> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return LastError();
  return {};
}

Result<void> SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  const int rc = ::fsync(fd);
  // Kept because close may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return Fail(SystemError(err));
  return {};
}

Result<void> CreateFolders(const std::string& dir) {
  // Folders come out 0755 whatever more the user's mask allows.
  const mode_t old_mask = ::umask(0);
  ::umask(old_mask | 022);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::umask(old_mask);
  if (ec) return Fail(SystemError(ec.value()));
  if (!std::filesystem::is_directory(dir, ec)) return Fail(SystemError(ENOTDIR));
  return {};
}

Result<std::string> MakeTempFolder(const std::string& prefix) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
  if (ec) return Fail(SystemError(ec.value()));
  // mkdtemp fills in the six X's in place and creates the folder as 0700, so pattern becomes the
  // real path.
  if (::mkdtemp(pattern.data()) == nullptr) return LastError();
  return pattern;
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace ruro::platform
