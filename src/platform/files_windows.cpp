#include <fmt/format.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/system_error.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {
namespace {

// The errno a Win32 error means, so failures are worded as they are elsewhere.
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

std::unexpected<Error> Failed(DWORD error) {
  return Fail(SystemError(ErrnoOf(error)));
}

std::unexpected<Error> LastError() {
  return Failed(GetLastError());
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

Result<File> File::CreateNew(const std::string& path) {
  // Shared for writing and deleting: a library may write the same file by name
  // while it is pending, and the rename over the target happens while it is open.
  const HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  return File(reinterpret_cast<std::intptr_t>(h));
}

Result<File> File::OpenRead(const std::string& path) {
  const HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  return File(reinterpret_cast<std::intptr_t>(h));
}

Result<std::size_t> File::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(AsHandle(handle_), buffer, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return Failed(error);
  }
  return got;
}

Result<void> File::WriteAll(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t left = size - done;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle_), data + done, chunk, &wrote, nullptr)) return LastError();
    if (wrote == 0) return Fail(SystemError(EIO));
    done += wrote;
  }
  return {};
}

Result<void> File::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) return LastError();
  return {};
}

Result<void> File::Close() {
  if (handle_ == kClosed) return {};
  const BOOL ok = CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
  if (!ok) return LastError();
  return {};
}

Result<File::Info> File::Stat() const {
  BY_HANDLE_FILE_INFORMATION data{};
  // A pipe or a console is no file, whatever else it answers.
  if (GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) return Info{};
  if (!GetFileInformationByHandle(AsHandle(handle_), &data)) return LastError();
  Info info;
  info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified_ns = NanosSinceEpoch(data.ftLastWriteTime);
  return info;
}

Result<File::Info> StatPath(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return LastError();
  File::Info info;
  info.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified_ns = NanosSinceEpoch(data.ftLastWriteTime);
  return info;
}

Result<void> RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wide_from = Widen(from);
  const std::wstring wide_to = Widen(to);
  // Windows refuses the replace while another handle holds the target for a moment (a
  // virus scanner, the search indexer, a second save of the same name): try again for
  // about a second before reporting it. A viewer that keeps the file open still fails.
  for (int attempt = 0;; ++attempt) {
    // Write-through: the call returns only once the new name is on the disk.
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    const DWORD error = GetLastError();
    const bool held =
        error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 40) return Failed(error);
    Sleep(25);
  }
}

Result<void> RemoveFile(const std::string& path) {
  if (!DeleteFileW(Widen(path).c_str())) return LastError();
  return {};
}

Result<void> SyncFolder(const std::string&) {
  return {};
}

Result<void> CreateFolders(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path path = FromUtf8(dir);
  std::filesystem::create_directories(path, ec);
  if (ec && ec.category() == std::generic_category()) return Fail(SystemError(ec.value()));
  if (ec) return Failed(static_cast<DWORD>(ec.value()));
  if (!std::filesystem::is_directory(path, ec)) return Fail(SystemError(ENOTDIR));
  return {};
}

Result<std::string> MakeTempFolder(const std::string& prefix) {
  // The temporary folder lies in the user's own profile, which others cannot enter.
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0) return LastError();
  if (n > MAX_PATH) return Fail(SystemError(ENAMETOOLONG));
  thread_local std::mt19937_64 random{std::random_device{}()};
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 16 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::string name = fmt::format("{}{:012x}", prefix, random() & 0xFFFFFFFFFFFFull);
    const std::wstring path = std::wstring(base, n) + Widen(name);
    if (CreateDirectoryW(path.c_str(), nullptr)) return Narrow(path);
    error = GetLastError();
  }
  return Failed(error);
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

}  // namespace ruro::platform
