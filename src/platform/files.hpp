// Files by UTF-8 name, with the guarantees the program's writes rely on: a new
// file is created only when none is there, a replace is atomic and lasts through
// a power cut, and reading never blocks on a pipe or runs forever on a device.
// A failure's message is the system's reason alone ("No such file or directory",
// Windows errors worded as their POSIX counterparts, see system_error.hpp), for
// the caller to wrap with what it was doing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "error/error.hpp"

namespace ruro::platform {

class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A new file for writing (mode 0666 under the umask), never one that exists
  // ("File exists"); other programs may read it and it may be renamed while open.
  static Result<File> CreateNew(const std::string& path);
  // An existing file for reading; a pipe or device opens without waiting for a writer.
  static Result<File> OpenRead(const std::string& path);

  bool is_open() const { return handle_ != kClosed; }
  // Reads up to size bytes: the count, 0 at the end.
  Result<std::size_t> Read(char* buffer, std::size_t size);
  // Writes all of size bytes.
  Result<void> WriteAll(const char* data, std::size_t size);
  // Makes what was written last through a power cut.
  Result<void> Sync();
  // Closes the file; closing a closed one does nothing.
  Result<void> Close();

  struct Info {
    bool regular = false;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch; changes when the content is rewritten
  };
  Result<Info> Stat() const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kClosed;
};

// A new file and the name it was given.
struct NamedFile {
  File file;
  std::string path;
};
// A new file named prefix plus twelve random hex digits, passing over names that
// are taken: for writing beside a target and renaming over it later.
Result<NamedFile> CreateUniqueFile(const std::string& prefix);

// What Stat tells of the file at path.
Result<File::Info> StatPath(const std::string& path);

// Renames from over to atomically (to keeps its old content until the new one is
// whole) and durably. Both must be on one volume.
Result<void> RenameOver(const std::string& from, const std::string& to);
Result<void> RemoveFile(const std::string& path);
// Makes a rename inside dir last through a power cut; Windows does this with the rename.
Result<void> SyncFolder(const std::string& dir);

// Creates dir and its missing parents, as folders others may read but not change (0755).
Result<void> CreateFolders(const std::string& dir);
// A new folder only this user may enter, under the system's temporary folder,
// named prefix plus random letters; its path.
Result<std::string> MakeTempFolder(const std::string& prefix);

// fopen by UTF-8 name, for libraries that take a FILE*; errno tells why on failure.
std::FILE* OpenStdioFile(const std::string& path, const char* mode);

}  // namespace ruro::platform
