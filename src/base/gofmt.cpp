/*
 * Builds printable text from strings and doubles. Quote walks its input one code point at a time
 * through utf8::Decode and either copies the bytes, puts a backslash before them or writes an
 * escape, as IsPrintable decides. FormatReal takes the shortest scientific form from
 * std::to_chars, splits it into digits and exponent, and places the decimal point itself.
 */
#include "base/gofmt.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.hpp"

namespace ruro {
namespace {

// Code points shown escaped: controls, format characters, separators other than
// the plain blank, private use and non-characters. Unassigned code points are
// kept as is, since carrying the whole Unicode table buys nothing for messages.
bool IsPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  // 0x7F to 0xA0 covers the C1 controls and the no-break space; 0xAD is the soft hyphen.
  if (r <= 0xA0 || r == 0xAD) return false;
  if (r <= 0xFF) return true;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr std::array<Range, 24> kHidden{{
      {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},    {0x070F, 0x070F},     {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},     {0x205F, 0x2064},
      {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},    {0xFDD0, 0xFDEF},     {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},  {0x1BCA0, 0x1BCA3},   {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF}, {0x10FFFF, 0x10FFFF},
  }};
  // The mask drops the plane and the lowest bit, so this catches the last two code points of each
  // plane, such as U+FFFE and U+1FFFF.
  if ((r & 0xFFFE) == 0xFFFE) return false;
  for (const Range& range : kHidden) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

// Writes exactly the given number of digits, highest first, with leading zeros: 0x1B in 2 digits
// is "1b", in 4 digits "001b".
void AppendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune rune = utf8::Decode(text, i);
    const char32_t r = rune.value;
    // The size tells a bad byte from a real U+FFFD in the text, which takes three bytes and is
    // copied as it stands.
    if (r == utf8::kRuneError && rune.size == 1) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[i]), 2);
    } else if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
    } else if (IsPrintable(r)) {
      out.append(text.substr(i, rune.size));
    } else {
      switch (r) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            AppendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            AppendHex(out, r, 4);
          } else {
            out += "\\U";
            AppendHex(out, r, 8);
          }
      }
    }
    i += rune.size;
  }
  out.push_back('"');
  return out;
}

std::string FormatReal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // Shortest digits in scientific form, e.g. "4.55e+01", then laid out as %v does.
  std::array<char, 64> buf{};
  // The result needs no error check, since the shortest form of a double has at most 17 digits and
  // fits well within the buffer.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  // atoi takes the leading plus of "+01", which std::from_chars would refuse.
  const int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  std::string out = negative ? "-" : "";
  if (exp < -4 || exp >= 21) {
    out.push_back(digits[0]);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const int mag = std::abs(exp);
    // The exponent has at least two digits, as in "1e-05".
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
  } else if (exp < 0) {
    out += "0.";
    // 0.00012 has digits "12" and exponent -4, so three zeros go between the point and the digits.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else if (static_cast<std::size_t>(exp) + 1 >= digits.size()) {
    // All digits stand before the point: 40 has digit "4" and exponent 1, so one zero is added.
    out += digits;
    out.append(static_cast<std::size_t>(exp) + 1 - digits.size(), '0');
  } else {
    // 45.5 has digits "455" and exponent 1, so two digits go before the point.
    out.append(digits, 0, static_cast<std::size_t>(exp) + 1);
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(exp) + 1);
  }
  return out;
}

}  // namespace ruro
