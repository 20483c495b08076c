/*
 * Writes go to a uniquely named temporary file whose path in temp_ also marks ownership: while it
 * is set, the destructor removes the file. Commit syncs, closes and renames in that order, then
 * clears the mark.
 */
#include "base/pending_file.hpp"

namespace ruro {

Result<PendingFile> PendingFile::Create(const std::string& target) {
  auto made = platform::CreateUniqueFile(target + ".tmp-");
  if (!made) return Wrap("create " + target, made.error());
  return PendingFile(target, std::move(made->path), std::move(made->file));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), file_(std::move(other.file_)) {
  // A moved-from string may keep its text, and then the destructor of other would remove the file
  // now owned here.
  other.temp_.clear();
}

PendingFile::~PendingFile() {
  (void)file_.Close();
  if (!temp_.empty()) (void)platform::RemoveFile(temp_);
}

Result<void> PendingFile::Write(std::string_view bytes) {
  if (auto written = file_.WriteAll(bytes.data(), bytes.size()); !written)
    return Wrap("write " + target_, written.error());
  return {};
}

Result<void> PendingFile::Commit() {
  // Synced before the rename, so the target name never points at content still waiting to be
  // written.
  if (auto synced = file_.Sync(); !synced) return Wrap("write " + target_, synced.error());
  if (auto closed = file_.Close(); !closed) return Wrap("write " + target_, closed.error());
  if (auto renamed = platform::RenameOver(temp_, target_); !renamed)
    return Wrap("replace " + target_, renamed.error());
  // Any earlier return leaves temp_ set, and the destructor cleans up.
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
