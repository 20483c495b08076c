/*
 * Feeds small attendance sheets to ParseAttendance and compares the rows and errors it returns. A
 * fault in one row becomes a RowError in an otherwise good sheet, while empty text or a missing
 * column fails the whole call. ParseOk unwraps the sheet for the first kind of test; SheetFailures
 * calls the parser directly because there the failure is the expected result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importer/importer.hpp"

namespace ruro::importer {
namespace {

constexpr std::string_view kHeader = "StudentID,DaysPresent,TotalSchoolDays\n";

// Uses EXPECT_TRUE because gtest's ASSERT macros need a void function; the empty sheet returned on
// failure keeps a failed result from being dereferenced.
AttendanceSheet ParseOk(std::string_view text) {
  auto sheet = ParseAttendance(text);
  EXPECT_TRUE(sheet) << sheet.error().message();
  return sheet ? *sheet : AttendanceSheet{};
}

// Two of the 19-digit cases lie one outside the signed 64-bit range and count as not whole, while
// -9223372036854775808 just fits and is refused for its sign. DaysPresent is compared with
// TotalSchoolDays only after both have passed their own checks.
TEST(ParseAttendanceTest, RowMessages) {
  static const struct {
    std::string_view row;
    std::string_view want;
  } kCases[] = {
      {",60,60", "StudentID is required"},
      {"A1,,60", "DaysPresent: is required"},
      {"A1,5.5,60", "DaysPresent: \"5.5\" is not a whole number"},
      {"A1,12.0,60", "DaysPresent: \"12.0\" is not a whole number"},
      {"A1,1e2,200", "DaysPresent: \"1e2\" is not a whole number"},
      {"A1,1_000,2000", "DaysPresent: \"1_000\" is not a whole number"},
      {"A1,0x10,60", "DaysPresent: \"0x10\" is not a whole number"},
      {"A1,+,60", "DaysPresent: \"+\" is not a whole number"},
      {"A1,9223372036854775808,60", "DaysPresent: \"9223372036854775808\" is not a whole number"},
      {"A1,-9223372036854775809,60", "DaysPresent: \"-9223372036854775809\" is not a whole number"},
      {"A1,-2,60", "DaysPresent: -2 cannot be negative"},
      {"A1,-9223372036854775808,60", "DaysPresent: -9223372036854775808 cannot be negative"},
      {"A1,60,", "TotalSchoolDays: is required"},
      {"A1,60,x", "TotalSchoolDays: \"x\" is not a whole number"},
      {"A1,0,-1", "TotalSchoolDays: -1 cannot be negative"},
      {"A1,61,60", "DaysPresent (61) cannot exceed TotalSchoolDays (60)"},
      {"A1,1,0", "DaysPresent (1) cannot exceed TotalSchoolDays (0)"},
      {"A1,=B2,60",
       "the DaysPresent cell holds a formula without a saved value; open the file in Excel or Calc and save "
       "it "
       "again"},
      {"A1,,x", "DaysPresent: is required"},  // the first failure ends the row
      {",x,y", "StudentID is required"},
      {"A1,60", "could not parse row: record on line 2: wrong number of fields"},
      {"A1,6\"0,60", "could not parse row: parse error on line 2, column 5: bare \" in non-quoted-field"},
  };
  for (const auto& c : kCases) {
    const AttendanceSheet sheet = ParseOk(std::string(kHeader) + std::string(c.row) + "\n");
    EXPECT_TRUE(sheet.rows.empty()) << c.row;
    // The header is record 1, so the row is number 2. Comparing the whole list also proves that
    // one row yields one error.
    EXPECT_EQ(sheet.errors, (std::vector<RowError>{{2, std::string(c.want)}})) << c.row;
  }
}

TEST(ParseAttendanceTest, AcceptedRows) {
  static const struct {
    std::string_view row;
    std::int64_t present, total;
  } kCases[] = {
      {"A1,60,60", 60, 60},
      {"A1,0,0", 0, 0},
      {"A1,+5,60", 5, 60},
      {"A1,-0,007", 0, 7},
      {" A1 , 7 ,\t64 ", 7, 64},
      {"A1,9223372036854775807,9223372036854775807", 9223372036854775807, 9223372036854775807},
  };
  for (const auto& c : kCases) {
    // No line end follows the row, so the last record must be read without one.
    const AttendanceSheet sheet = ParseOk(std::string(kHeader) + std::string(c.row));
    ASSERT_EQ(sheet.rows.size(), 1u) << c.row << (sheet.errors.empty() ? "" : sheet.errors[0].Message);
    EXPECT_EQ(sheet.rows[0].StudentID, "A1") << c.row;
    EXPECT_EQ(sheet.rows[0].DaysPresent, c.present) << c.row;
    EXPECT_EQ(sheet.rows[0].TotalSchoolDays, c.total) << c.row;
  }
}

// Kofi's row is number 4: the header is 1, Ama 2, the empty line is no record, and the row of
// commas is 3 but is skipped without an error.
TEST(ParseAttendanceTest, ColumnsAndNumbering) {
  // Any order and case, extra columns ignored, rightmost duplicate wins, records counted.
  const AttendanceSheet sheet = ParseOk(
      "Name, totalschooldays ,STUDENTID,DaysPresent,dayspresent\n"
      "Ama,64,A1,1,50\n"
      "\n"
      ",,,,\n"
      "Kofi,64,A2,1,70\n");
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0].DaysPresent, 50);
  EXPECT_EQ(sheet.rows[0].TotalSchoolDays, 64);
  EXPECT_EQ(sheet.errors,
            (std::vector<RowError>{{4, "DaysPresent (70) cannot exceed TotalSchoolDays (64)"}}));
}

// Missing columns are named in lower case and in the expected order, and the blank inside "Days
// Present" is not ignored. The unclosed quote is reported just past the last byte: 38 characters
// and the line end put it at column 40.
TEST(ParseAttendanceTest, SheetFailures) {
  static const struct {
    std::string_view text;
    std::string_view want;
  } kCases[] = {
      {"", "CSV is empty"},
      {"\n\n", "CSV is empty"},
      {"StudentID,DaysPresent\n",
       "CSV is missing required column(s): totalschooldays (expected StudentID, DaysPresent, "
       "TotalSchoolDays)"},
      {"ID,Days Present,TotalSchoolDays\n",
       "CSV is missing required column(s): studentid, dayspresent (expected StudentID, DaysPresent, "
       "TotalSchoolDays)"},
      {"StudentID,DaysPresent,\"TotalSchoolDays\n",
       "read header row: parse error on line 1, column 40: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : kCases) {
    auto sheet = ParseAttendance(c.text);
    ASSERT_FALSE(sheet) << c.text;
    EXPECT_EQ(sheet.error().message(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace ruro::importer
