// Whether an archive's entry name stays inside the folder it unpacks into, on
// Linux and on Windows alike. Pure.
#pragma once

#include <string_view>

namespace ruro::archive {

// True for a relative name of '/'-separated parts, none empty, "." or "..", in
// valid UTF-8 with no control character, no backslash and no colon (a Windows
// drive or stream); a folder's entry ends with one '/', which is not a part.
bool StaysInside(std::string_view name);

}  // namespace ruro::archive
