// What the class ZIP and the backup file share of minizip: files opened by UTF-8
// name, and its error codes in words.
#pragma once

#include <minizip/ioapi.h>

#include "base/error.hpp"

namespace ruro::app {

// minizip's file functions with files opened by UTF-8 name: its own open by narrow
// name in the system's code page.
zlib_filefunc64_def Utf8FileFunctions();

// A minizip failure in words: ZIP_ERRNO is a failed read or write of the archive's
// file, and errno says why (a full disk, say).
Error ZipError(int rc);

}  // namespace ruro::app
