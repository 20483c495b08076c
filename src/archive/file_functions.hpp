// What the writer and the reader share of minizip: archives opened by UTF-8 name,
// and its error codes in words. Private to src/archive; minizip's structure is
// named here, not included, so no header of ours brings minizip in.
#pragma once

#include "error/error.hpp"

struct zlib_filefunc64_def_s;

namespace ruro::archive::detail {

// minizip's file functions with archives opened by UTF-8 name: its own open by
// narrow name in the system's code page.
void UseUtf8Names(zlib_filefunc64_def_s& io);

// A minizip failure in words: ZIP_ERRNO is a failed read or write of the archive's
// file, and errno says why (a full disk, say).
Error ZipError(int rc);

}  // namespace ruro::archive::detail
