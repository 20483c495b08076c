#include "importer/text.hpp"

#include "base/utf8.hpp"

namespace ruro::importer::detail {

bool isSpace(char32_t r) {
  if (r <= 0xFF) {
    return r == '\t' || r == '\n' || r == '\v' || r == '\f' || r == '\r' || r == ' ' || r == 0x85 ||
           r == 0xA0;
  }
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

std::string_view trimSpace(std::string_view text) {
  // One pass forward: a white space sequence is never part of a longer sequence, so
  // the end of the last non-space character is where trimming from the right stops.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::Decode(text, i);
    if (!isSpace(r.value)) {
      if (begin == text.size()) begin = i;
      end = i + r.size;
    }
    i += r.size;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A')) : static_cast<char>(b));
      ++i;
      continue;
    }
    const utf8::Rune r = utf8::Decode(text, i);
    utf8::Append(out, toLower(r.value));
    i += r.size;
  }
  return out;
}

}  // namespace ruro::importer::detail
