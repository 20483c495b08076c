// A PendingFile is a file being written beside its target under a temporary name
// and renamed over the target only by Commit, so a failure never leaves half a
// file or destroys what was there. Dropped without Commit, it removes itself.
// Not thread-safe; one writer per PendingFile.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/files.hpp"

namespace ruro {

class PendingFile {
 public:
  // A new empty file beside target (mode 0666 under the umask); fails with "create <target>: <reason>".
  static Result<PendingFile> Create(const std::string& target);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  // Where the bytes go until Commit, for writers that open files by name.
  const std::string& temp_path() const { return temp_; }
  // Appends bytes; fails with "write <target>: <reason>".
  Result<void> Write(std::string_view bytes);
  // Flushes to disk and renames over the target; fails with "write ..." or "replace <target>: <reason>".
  Result<void> Commit();

 private:
  PendingFile(std::string target, std::string temp, platform::File file)
      : target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)) {}

  std::string target_;
  std::string temp_;
  platform::File file_;
};

// bytes as the whole content of path, through a PendingFile.
Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace ruro
