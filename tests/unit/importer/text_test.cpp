/*
 * Checks the importer's low-level text helpers: number parsing for floats and integers, header
 * normalisation and white space trimming. The cases are mostly tables that pair an input with its
 * wanted result, and a loop feeds each row to one helper. The two number parsers return a result
 * that must be tested before it is dereferenced, since malformed or out-of-range text gives no
 * value. The two text helpers return text for any input listed here, broken UTF-8 included. No
 * state passes between the tests, so a row can be added without touching the others.
 */
#include "importer/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "importer/detail.hpp"

namespace ruro::importer::detail {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// What Go's strconv.ParseFloat(s, 64) accepts, and the value it gives.
TEST(ParseFloatTest, AcceptsGoSyntax) {
  // Underscores are dropped before the value is worked out. "0x_1_2.3_4_5p+1_2" reads as
  // 0x12.345p+12, and twelve binary places move the point three hex digits to the right, giving
  // 0x12345, which is 74565.
  static const struct {
    std::string_view text;
    double want;
  } kCases[] = {
      {"0", 0},
      {"40", 40},
      {"45.5", 45.5},
      {"+5", 5},
      {"-5", -5},
      {".5", 0.5},
      {"5.", 5},
      {"00012", 12},
      {"0.001", 0.001},
      {"1e1", 10},
      {"1E+2", 100},
      {"25e-1", 2.5},
      {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"5e-324", 5e-324},
      {"1e-400", 0},  // too small becomes zero, no error
      {"0e99999999999999999999", 0},
      {"123456789012345678901234567890", 1.2345678901234568e+29},
      {"1_000", 1000},  // underscores between digits, as in Go literals
      {"1_23.50_0_0e+1_2", 1.235e14},
      {"0x1p3", 8},
      {"0X1.8P1", 3},
      {"0x.8p1", 1},
      {"0x1.p0", 1},
      {"-0x1p-2", -0.25},
      {"0x_1_2.3_4_5p+1_2", 74565},
      {"0x1p-1075", 0},
      {"inf", kInf},
      {"+Inf", kInf},
      {"-inf", -kInf},
      {"INFINITY", kInf},
      {"-Infinity", -kInf},
  };
  for (const auto& c : kCases) {
    const auto got = parseFloat(c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on
    // a refused text.
    ASSERT_TRUE(got) << c.text;
    // An exact comparison, with no tolerance: the parser has to give the nearest double, the same
    // one the compiler picks for the literal. Infinities compare equal to themselves, so they fit
    // this table.
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // NaN is unequal to everything, itself included, so these spellings need isnan and can't be rows
  // of the table above.
  for (const std::string_view text : {"nan", "NaN", "NAN"}) {
    const auto got = parseFloat(text);
    ASSERT_TRUE(got) << text;
    EXPECT_TRUE(std::isnan(*got)) << text;
  }
  // -0 == 0 holds, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*parseFloat("-0")));
}

// Overflow and underflow are treated differently: 1e400 is refused here, while 1e-400 is accepted
// above as zero. A hex number needs its p exponent, so "0x1" fails although "0x1p3" passes.
TEST(ParseFloatTest, RefusesWhatGoRefuses) {
  for (const std::string_view text : {
           "",         "+",
           "-",        ".",
           "+.",       "e5",
           "1e",       "1e+",
           "1e_1",     "1x",
           "1.2.3",    " 1",
           "1 ",       "1,5",
           "--1",      "0x",
           "0x1",      "0xp1",
           "0x1.8",    "0b101",
           "0o17",  // bases
           "_1",       "1_",
           "1__0",     "1_.5",
           "1._5",     "-_1",
           "0x1p_1",   "1e1_",  // misplaced underscores
           "+nan",     "-nan",
           "nan1",     "nanx",
           "infin",    "infinityx",
           "in",       "+in",
           "i",        "1e400",
           "-1e400",   "1.7976931348623159e308",
           "0x1p1024", "1e99999999999999999999",
           "\xD9\xA1", "１",  // digits of other scripts
       }) {
    EXPECT_FALSE(parseFloat(text)) << text;
  }
}

// The lowest value has a magnitude one larger than the highest, so code that parses the digits
// first and negates afterwards would overflow on it. The refused list holds the nearest neighbour
// past each end.
TEST(ParseIntTest, DecimalDigitsInRange) {
  static const struct {
    std::string_view text;
    std::int64_t want;
  } kCases[] = {
      {"0", 0},
      {"+5", 5},
      {"-2", -2},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : kCases) {
    const auto got = parseInt(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  for (const std::string_view text :
       {"", "+", "-", "+-1", "9223372036854775808", "-9223372036854775809", "99999999999999999999", "1_000",
        "12.0", "1e2", "0x10", " 1", "1 ", "\xD9\xA1"}) {
    EXPECT_FALSE(parseInt(text)) << text;
  }
}

// Only the ends are trimmed. An inner space or underscore stays, so "Student ID" and "StudentID"
// remain different headers.
TEST(NormalizeHeaderTest, TrimsAndLowerCases) {
  static const struct {
    std::string_view cell, want;
  } kCases[] = {
      {"StudentID", "studentid"},
      {"  CLASSSCORE ", "classscore"},
      {"\tExamScore\xC2\xA0", "examscore"},
      {"Student ID", "student id"},
      {"Student_ID", "student_id"},
      {"ƐKUƆ ŊÉ", "ɛkuɔ ŋé"},
      {"ΣΑΒΒΑΤΟ", "σαββατο"},
      {"STUDENT\u0130D", "studentid"},                     // dotted capital I lower-cases to i
      {"\xE2\x84\xAA", "k"},                               // Kelvin sign
      {"\xEF\xBB\xBFStudentID", "\xEF\xBB\xBFstudentid"},  // a byte-order mark is no white space
      {"Ab\xFF", "ab\xEF\xBF\xBD"},                        // an invalid byte becomes U+FFFD
      {" \xE3\x80\x80 ", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(normalizeHeader(c.cell), c.want) << c.cell;
}

// Trimming goes by whole code points, not bytes. U+00A0 is white space when encoded as C2 A0, but
// a lone A0 or a lone C2 is a broken sequence and must stay.
TEST(TrimSpaceTest, UnicodeWhiteSpaceAtBothEnds) {
  static const struct {
    std::string_view text, want;
  } kCases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\u0085a\u202F", "a"},  // U+0085, U+202F
      {"\u200Ba", "\u200Ba"},  // zero-width space is not white space
      {"a\xC2", "a\xC2"},      // a cut sequence is kept
      {"\xA0z", "\xA0z"},      // a lone continuation byte too
  };
  for (const auto& c : kCases) EXPECT_EQ(trimSpace(c.text), c.want) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace ruro::importer::detail
