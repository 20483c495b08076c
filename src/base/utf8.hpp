// UTF-8 helpers shared by the text formatting, the CSV reader and the PDF layer.
// Invalid input never throws: a bad byte decodes as U+FFFD of size 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruro::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;

struct Rune {
  char32_t value;    // the code point, or kRuneError for an invalid byte
  std::size_t size;  // bytes consumed, at least 1 when text is not empty
};

// Decodes the code point that starts at text[pos] (pos < text.size()).
Rune Decode(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of r (U+FFFD for surrogates and values past U+10FFFF).
void Append(std::string& out, char32_t r);

// The longest prefix of text no longer than max_bytes that does not split a sequence.
std::string_view CutAt(std::string_view text, std::size_t max_bytes);

bool IsValid(std::string_view text);

}  // namespace ruro::utf8
