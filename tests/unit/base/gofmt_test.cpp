/*
 * Checks two text formatters against Go's conventions: Quote, which puts a string in double quotes
 * with escapes, and FormatReal, which writes a double with the fewest digits that read back as the
 * same value.
 */
#include "base/gofmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ruro {
namespace {

TEST(Quote, EscapesLikeGo) {
  // The string with a zero byte is given its length, 5, or it would end at "nul". Printable
  // letters beyond ASCII stay as they are, while invalid bytes are escaped one by one.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"JHS 2B", R"("JHS 2B")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\data", R"("C:\\data")"},
      {"100%", R"("100%")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"bad \xff byte", R"("bad \xff byte")"},
      {"\xe2\x82", R"("\xe2\x82")"},  // truncated sequence: each byte escaped
      {"Ɛkuɔ Ɔsei", R"("Ɛkuɔ Ɔsei")"},
      {"😀", R"("😀")"},
      {"é", R"("é")"},
      {"\u00a0", R"("\u00a0")"},  // no-break space is not printable in Go's sense
      {"\u200b", R"("\u200b")"},  // zero-width space
      {"\ufeff", R"("\ufeff")"},  // byte-order mark
      {"\U000F0000", R"("\U000f0000")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(FormatReal, ShortestRoundTrip) {
  // Exponents take over from 1e21 upwards and already at 0.00001 downwards, with at least two
  // exponent digits. Comparing text also lets NaN be checked, which never equals itself as a
  // number.
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {40, "40"},
      {45.5, "45.5"},
      {0.1, "0.1"},
      {-3.25, "-3.25"},
      {0, "0"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.0 / 3, "0.3333333333333333"},
      {72.25, "72.25"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReal(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace ruro
