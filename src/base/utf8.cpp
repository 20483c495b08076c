/*
 * Decodes, encodes, cuts and checks UTF-8, with Decode as the one place that judges a sequence;
 * CutAt and IsValid step through the text by the sizes it returns. That size is at least 1, so
 * these loops always move on.
 */
#include "base/utf8.hpp"

namespace ruro::utf8 {

Rune Decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t value;
  char32_t min;
  // need counts the continuation bytes and min is the smallest value this length may carry. C0 and
  // C1 could only begin overlong forms, and bytes from F5 on would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  // pos + need is the index of the last byte, so a sequence cut off by the end counts as invalid.
  if (pos + need >= text.size()) return {kRuneError, 1};
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    value = (value << 6) | (b & 0x3F);
  }
  // Catches what the lead byte lets through: E0 80 80 yields 0, below 0x800, and ED A0 80 yields
  // the surrogate D800.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kRuneError, 1};
  }
  return {value, need + 1};
}

void Append(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string_view CutAt(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t size = Decode(text, end).size;
    // With a limit of 3, one ASCII letter before a three-byte character is kept alone, since 1 + 3
    // exceeds 3.
    if (end + size > max_bytes) break;
    end += size;
  }
  return text.substr(0, end);
}

bool IsValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = Decode(text, i);
    if (r.value == kRuneError && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

}  // namespace ruro::utf8
