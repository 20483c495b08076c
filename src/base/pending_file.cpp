#include "base/pending_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace ruro {
namespace {

Error SystemError(std::string_view what, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path, std::strerror(err)));
}

}  // namespace

Result<PendingFile> PendingFile::Create(const std::string& target) {
  // O_EXCL with a random name rather than mkstemp, whose files are always 0600.
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = fmt::format("{}.tmp-{:012x}", target, random() & 0xFFFFFFFFFFFFull);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return PendingFile(target, std::move(temp), fd);
    if (errno != EEXIST) break;
  }
  return Fail(SystemError("create", target, errno));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.temp_.clear();
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result<void> PendingFile::Write(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(SystemError("write", target_, n == 0 ? EIO : errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> PendingFile::Commit() {
  if (::fsync(fd_) != 0) return Fail(SystemError("write", target_, errno));
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(SystemError("write", target_, errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(SystemError("replace", target_, errno));
  temp_.clear();
  return {};
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  auto file = PendingFile::Create(path);
  if (!file) return Fail(file.error());
  if (auto written = file->Write(bytes); !written) return written;
  return file->Commit();
}

}  // namespace ruro
