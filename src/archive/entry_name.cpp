/*
 * Refuses a name at the first fault: its encoding and characters are checked over the whole name,
 * then each part between slashes.
 */
#include "archive/entry_name.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace ruro::archive {

bool StaysInside(std::string_view name) {
  if (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty() || !utf8::IsValid(name)) return false;
  const bool odd_character = std::ranges::any_of(
      name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':'; });
  if (odd_character) return false;
  // The <= catches a doubled slash at the end: "a//" loses one slash, and "a/" then gives an empty
  // part at start 2.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace ruro::archive
