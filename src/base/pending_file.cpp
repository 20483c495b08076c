#include "base/pending_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <random>

namespace ruro {
namespace {

Error SystemError(std::string_view what, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path, platform::ErrorText(err)));
}

}  // namespace

Result<PendingFile> PendingFile::Create(const std::string& target) {
  // Exclusive creation under a random name rather than mkstemp, whose files are always 0600.
  thread_local std::mt19937_64 random{std::random_device{}()};
  int err = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = fmt::format("{}.tmp-{:012x}", target, random() & 0xFFFFFFFFFFFFull);
    platform::File file;
    err = platform::File::CreateNew(temp, file);
    if (err == 0) return PendingFile(target, std::move(temp), std::move(file));
    if (err != EEXIST) break;
  }
  return Fail(SystemError("create", target, err));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), file_(std::move(other.file_)) {
  other.temp_.clear();
}

PendingFile::~PendingFile() {
  file_.Close();
  if (!temp_.empty()) platform::RemoveFile(temp_);
}

Result<void> PendingFile::Write(std::string_view bytes) {
  if (const int err = file_.WriteAll(bytes.data(), bytes.size()); err != 0)
    return Fail(SystemError("write", target_, err));
  return {};
}

Result<void> PendingFile::Commit() {
  if (const int err = file_.Sync(); err != 0) return Fail(SystemError("write", target_, err));
  if (const int err = file_.Close(); err != 0) return Fail(SystemError("write", target_, err));
  if (const int err = platform::RenameOver(temp_, target_); err != 0)
    return Fail(SystemError("replace", target_, err));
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
