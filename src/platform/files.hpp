// Files by UTF-8 name, with the guarantees the program's writes rely on: a new
// file is created only when none is there, a replace is atomic and lasts through
// a power cut, and reading never blocks on a pipe or runs forever on a device.
// Failures are errno values on both systems (Windows errors are mapped), so
// messages read alike everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ruro::platform {

// "No such file or directory" and the like, for an errno value.
std::string ErrorText(int err);

class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A new file for writing (mode 0666 under the umask), never one that exists
  // (EEXIST); other programs may read it and it may be renamed while open.
  static int CreateNew(const std::string& path, File& out);
  // An existing file for reading; a pipe or device opens without waiting for a writer.
  static int OpenRead(const std::string& path, File& out);

  bool is_open() const { return handle_ != kClosed; }
  // Reads up to size bytes: the count, 0 at the end, or -errno.
  std::int64_t Read(char* buffer, std::size_t size);
  // Writes all of size bytes, or returns the errno of the failure.
  int WriteAll(const char* data, std::size_t size);
  // Makes what was written last through a power cut.
  int Sync();
  int Close();

  struct Info {
    bool regular = false;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch; changes when the content is rewritten
  };
  int Stat(Info& info) const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// What Stat tells of the file at path; the errno when there is none.
int StatPath(const std::string& path, File::Info& info);

// Renames from over to atomically (to keeps its old content until the new one is
// whole) and durably. Both must be on one volume.
int RenameOver(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
// Makes a rename inside dir last through a power cut; Windows does this with the rename.
int SyncFolder(const std::string& dir);

// Creates dir and its missing parents, as folders others may read but not change (0755).
int CreateFolders(const std::string& dir);
// A new folder only this user may enter, under the system's temporary folder,
// named prefix plus random letters; "" when none could be made.
std::string MakeTempFolder(const std::string& prefix);

// fopen by UTF-8 name, for libraries that take a FILE*.
std::FILE* OpenStdioFile(const std::string& path, const char* mode);

}  // namespace ruro::platform
