/*
 * Converts the text of a cell to a double or a 64-bit integer, giving std::nullopt for text that
 * is not entirely one number. The floating-point path tries the named values first, then scans the
 * text into a cleaned copy for std::from_chars while tracking the size of the number, which later
 * tells overflow from underflow. The integer path is separate and stricter: decimal digits with an
 * optional sign, no underscores. Neither path trims white space.
 */
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "importer/text.hpp"

namespace ruro::importer::detail {
namespace {

char lower(char c) {
  // Sets the one bit by which ASCII letters differ in case. Other characters may change too, so
  // the result is only good for comparing with a letter.
  return static_cast<char>(c | ('x' - 'X'));
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexLetter(char c) {
  return lower(c) >= 'a' && lower(c) <= 'f';
}

// Length of the common prefix of text and the lower-case word, ignoring the case of text.
std::size_t commonPrefixIgnoreCase(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  while (n < text.size() && n < word.size()) {
    char c = text[n];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != word[n]) break;
    ++n;
  }
  return n;
}

// Underscores may only stand between digits, or between the base prefix and a digit.
bool underscoresOk(std::string_view text) {
  // A base prefix counts as a digit, so 0x_1 passes, while 1__2, 1_.5 and a trailing underscore
  // fail.
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (lower(text[1]) == 'b' || lower(text[1]) == 'o' || lower(text[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c) || (hex && isHexLetter(c))) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// "inf", "infinity" (optionally signed) and "nan"; nullopt when text is none of them.
// found tells whether text starts like one, in which case nothing else may follow.
std::optional<double> special(std::string_view text, bool& found) {
  found = false;
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t sign = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    sign = 1;
  }
  if (sign == 1 || text[0] == 'i' || text[0] == 'I') {
    std::size_t n = commonPrefixIgnoreCase(text.substr(sign), "infinity");
    // A partial "infinity" counts as "inf" with text left over: "infin" matches 5 letters, becomes
    // 3, and the length check below refuses it.
    if (n > 3 && n < 8) n = 3;
    if (n == 3 || n == 8) {
      found = true;
      if (sign + n != text.size()) return std::nullopt;
      return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
  } else if (text[0] == 'n' || text[0] == 'N') {
    if (commonPrefixIgnoreCase(text, "nan") == 3) {
      found = true;
      if (text.size() != 3) return std::nullopt;
      return std::numeric_limits<double>::quiet_NaN();
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parseFloat(std::string_view text) {
  bool special_form = false;
  // Tests special_form, not value: a malformed special such as "infx" must be refused here.
  // Infinities and NaN do come back as values, so a caller needing a finite number has to check.
  if (auto value = special(text, special_form); special_form) return value;

  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  // Needs a character after the prefix; a bare "0x" is read as a decimal 0 and refused for the
  // leftover x.
  if (i + 2 < text.size() && text[i] == '0' && lower(text[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }

  // The number without sign, prefix and underscores, for from_chars.
  std::string clean;
  clean.reserve(text.size());
  bool underscores = false;
  bool saw_dot = false;
  bool saw_digits = false;
  bool nonzero = false;
  long digits = 0;  // significant digits before the point
  long point = 0;   // value = 0.ddd × base^point
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (saw_dot) break;
      saw_dot = true;
      point = digits;
      clean.push_back(c);
      continue;
    }
    if (!isDigit(c) && !(hex && isHexLetter(c))) break;
    saw_digits = true;
    clean.push_back(c);
    if (c == '0' && !nonzero) {
      // For 0.005 the point resets this to 0, two zeros bring it to -2, and the 5 is the first
      // significant digit: 0.5 × 10^-2.
      --point;  // a leading zero (only counts after the point)
      continue;
    }
    nonzero = true;
    ++digits;
  }
  if (!saw_digits) return std::nullopt;
  if (!saw_dot) point = digits;

  long exponent = 0;
  if (i < text.size() && lower(text[i]) == (hex ? 'p' : 'e')) {
    clean.push_back(hex ? 'p' : 'e');
    ++i;
    if (i >= text.size()) return std::nullopt;
    long sign = 1;
    if (text[i] == '+' || text[i] == '-') {
      if (text[i] == '-') sign = -1;
      clean.push_back(text[i]);
      ++i;
    }
    if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
    for (; i < text.size() && (isDigit(text[i]) || text[i] == '_'); ++i) {
      if (text[i] == '_') {
        underscores = true;
        continue;
      }
      clean.push_back(text[i]);
      // Stops growing at five digits at most, so a very long exponent cannot overflow; clean still
      // receives all its digits.
      if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
    }
    exponent *= sign;
  } else if (hex) {
    return std::nullopt;  // a hexadecimal number needs its p-exponent
  }
  if (i != text.size()) return std::nullopt;
  // Takes the original text, since clean has already lost the underscores and the prefix.
  if (underscores && !underscoresOk(text)) return std::nullopt;

  double value = 0;
  const auto format = hex ? std::chars_format::hex : std::chars_format::general;
  const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value, format);
  if (end != clean.data() + clean.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small rounds to zero.
    const long magnitude = hex ? point * 4 + exponent : point + exponent;
    // from_chars reports both extremes with the same code. 1e400 has magnitude 1 + 400 = 401 and
    // is refused; 1e-400 has -399 and becomes 0. A hexadecimal digit is worth four powers of two,
    // hence the factor 4.
    if (magnitude > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude is gathered unsigned up to 2^63, one more than the largest positive result,
  // because the smallest int64 needs it.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps. With value 922337203685477580, a digit 8
    // reaches exactly 2^63 and passes, while 9 is refused.
    if (value > (kLimit - digit) / 10) return std::nullopt;  // beyond 2^63
    value = value * 10 + digit;
  }
  // 2^63 is valid only with a minus sign, and is returned directly because its positive form does
  // not fit an int64.
  if (negative)
    return value == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
  if (value == kLimit) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace ruro::importer::detail
