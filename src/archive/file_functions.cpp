/*
 * Adapts minizip for this folder's code: its standard file functions with only the open replaced,
 * and its return codes turned into errors.
 */
#include "archive/file_functions.hpp"

#include <fmt/format.h>
#include <minizip/ioapi.h>
#include <minizip/zip.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/system_error.hpp"

namespace ruro::archive::detail {

namespace {

voidpf ZCALLBACK OpenByUtf8Name(voidpf, const void* name, int mode) {
  const char* how = nullptr;
  // Compared whole, not as a bit: a read-and-write mode has the read bit too and must reach r+b or
  // wb.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    how = "rb";
  } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    how = "r+b";
  } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
    how = "wb";
  }
  if (name == nullptr || how == nullptr) return nullptr;
  return platform::OpenStdioFile(static_cast<const char*>(name), how);
}

}  // namespace

void UseUtf8Names(zlib_filefunc64_def& io) {
  // This sets the open as well, so the replacement must follow it.
  fill_fopen64_filefunc(&io);
  io.zopen64_file = OpenByUtf8Name;
}

Error ZipError(int rc) {
  if (rc == ZIP_ERRNO) return platform::SystemError(errno);
  return Error(fmt::format("zip error {}", rc));
}

}  // namespace ruro::archive::detail
