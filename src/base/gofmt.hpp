// Text forms of values as the system's messages print them: Quote gives the
// double-quoted, escaped form of a text ("%q"), FormatReal the shortest decimal
// that reads back as the same number ("%v"). Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace ruro {

// Double quotes around text; quotes, backslashes, control characters and
// invalid UTF-8 bytes escaped; printable Unicode (Ɛ, Ɔ, emoji) kept as is.
// Quote("a\"b") == R"("a\"b")", Quote("\xff") == R"("\xff")".
std::string Quote(std::string_view text);

// Shortest round-trip decimal: 40 → "40", 45.5 → "45.5", 0.1 → "0.1";
// exponent form below 1e-4 and from 1e21 on ("1e-05", "1e+21"); "NaN", "+Inf", "-Inf".
std::string FormatReal(double value);

}  // namespace ruro
