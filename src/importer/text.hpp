// Text helpers of the sheet importers: Unicode white space, per-character
// lower-casing, and numbers in the syntax of Go's strconv parsers, so that a cell is
// accepted or refused exactly as the Go tools of the same sheets do.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruro::importer::detail {

// True for the Unicode white space characters: tab, line feed, vertical tab, form
// feed, carriage return, blank, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000. The byte-order mark U+FEFF is not white space.
bool isSpace(char32_t r);

// text without the white space at both ends. Invalid UTF-8 is never white space.
std::string_view trimSpace(std::string_view text);

// The simple lower-case mapping of one code point ('A' → 'a', 'Ɛ' → 'ɛ', 'İ' → 'i');
// r itself when it has none.
char32_t toLower(char32_t r);

// Every character of text lower-cased by toLower; an invalid byte becomes U+FFFD.
std::string toLower(std::string_view text);

// The float64 nearest to text in the syntax of Go's strconv.ParseFloat: optional
// sign, decimal digits with optional point and e-exponent, hexadecimal with "0x" and
// a required p-exponent, '_' between digits, and "inf", "infinity" (signed) and
// "nan" in any case. std::nullopt when text is not of that syntax or its magnitude
// is beyond the largest double (a value too small becomes zero).
std::optional<double> parseFloat(std::string_view text);

// The integer of text in the syntax of Go's strconv.ParseInt(text, 10, 64): an
// optional sign and decimal digits only. std::nullopt when text is not of that
// syntax or outside the signed 64-bit range.
std::optional<std::int64_t> parseInt(std::string_view text);

}  // namespace ruro::importer::detail
