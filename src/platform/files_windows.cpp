#include <fmt/format.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {
namespace {

// The errno a Win32 error means, so callers word failures as they do elsewhere.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

int LastErrno() {
  return ErrnoOf(GetLastError());
}

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

// FILETIME counts 100 ns from 1601; the program's times count from 1970.
std::int64_t NanosSinceEpoch(FILETIME t) {
  const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

int File::CreateNew(const std::string& path, File& out) {
  // Shared for writing and deleting: a library may write the same file by name
  // while it is pending, and the rename over the target happens while it is open.
  const HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  out = File();
  out.handle_ = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

int File::OpenRead(const std::string& path, File& out) {
  const HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrno();
  out = File();
  out.handle_ = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

std::int64_t File::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(AsHandle(handle_), buffer, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return -ErrnoOf(error);
  }
  return got;
}

int File::WriteAll(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t left = size - done;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle_), data + done, chunk, &wrote, nullptr)) return LastErrno();
    if (wrote == 0) return EIO;
    done += wrote;
  }
  return 0;
}

int File::Sync() {
  return FlushFileBuffers(AsHandle(handle_)) ? 0 : LastErrno();
}

int File::Close() {
  if (handle_ == kClosed) return 0;
  const BOOL ok = CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
  return ok ? 0 : LastErrno();
}

int File::Stat(Info& info) const {
  BY_HANDLE_FILE_INFORMATION data{};
  // A pipe or a console is no file, whatever else it answers.
  if (GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
    info = Info{};
    return 0;
  }
  if (!GetFileInformationByHandle(AsHandle(handle_), &data)) return LastErrno();
  info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified_ns = NanosSinceEpoch(data.ftLastWriteTime);
  return 0;
}

int StatPath(const std::string& path, File::Info& info) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return LastErrno();
  info.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified_ns = NanosSinceEpoch(data.ftLastWriteTime);
  return 0;
}

int RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wide_from = Widen(from);
  const std::wstring wide_to = Widen(to);
  // Windows refuses the replace while another handle holds the target for a moment (a
  // virus scanner, the search indexer, a second save of the same name): try again for
  // about a second before reporting it. A viewer that keeps the file open still fails.
  for (int attempt = 0;; ++attempt) {
    // Write-through: the call returns only once the new name is on the disk.
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD error = GetLastError();
    const bool held =
        error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 40) return ErrnoOf(error);
    Sleep(25);
  }
}

int RemoveFile(const std::string& path) {
  return DeleteFileW(Widen(path).c_str()) ? 0 : LastErrno();
}

int SyncFolder(const std::string&) {
  return 0;
}

int CreateFolders(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path path = FromUtf8(dir);
  std::filesystem::create_directories(path, ec);
  if (ec)
    return ec.category() == std::generic_category() ? ec.value() : ErrnoOf(static_cast<DWORD>(ec.value()));
  if (!std::filesystem::is_directory(path, ec)) return ENOTDIR;
  return 0;
}

std::string MakeTempFolder(const std::string& prefix) {
  // The temporary folder lies in the user's own profile, which others cannot enter.
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) return "";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = fmt::format("{}{:012x}", prefix, random() & 0xFFFFFFFFFFFFull);
    const std::wstring path = std::wstring(base, n) + Widen(name);
    if (CreateDirectoryW(path.c_str(), nullptr)) return Narrow(path);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return "";
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

}  // namespace ruro::platform
