// File names are UTF-8 everywhere in the program. std::filesystem reads a narrow
// string in the system's code page on Windows, so names cross into and out of it here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ruro::platform {

inline std::filesystem::path FromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace ruro::platform
