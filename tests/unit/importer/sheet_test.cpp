/*
 * Checks the score-sheet parser Parse, the attendance parser's handling of a byte-order mark, and
 * the sample files on disk. The header is matched to columns by name, and each later record
 * becomes a ParsedRow or a RowError, or is skipped when blank. ParseOk is for text whose header is
 * good, so its tests look at rows and errors; ParseFailure returns the message when the whole
 * sheet is refused. Both pass the same maxima, 40 for ClassScore and 60 for ExamScore, and the
 * expected messages depend on those numbers.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "importer/detail.hpp"
#include "importer/importer.hpp"

namespace ruro::importer {

// gtest calls this through argument-dependent lookup to show an error in a failed comparison;
// inside the unnamed namespace below it would not be found.
void PrintTo(const RowError& e, std::ostream* os) {
  *os << "{" << e.Row << ", \"" << e.Message << "\"}";
}

namespace {

constexpr std::string_view kScoreHeader = "StudentID,StudentName,ClassScore,ExamScore\n";
constexpr std::string_view kAttendanceHeader = "StudentID,DaysPresent,TotalSchoolDays\n";
constexpr double kClassMax = 40;
constexpr double kExamMax = 60;

// A sheet that fails to parse is recorded as a failure and replaced by an empty one, so the caller
// can go on. The error text is evaluated only when the expectation fails.
ScoreSheet ParseOk(std::string_view text) {
  auto sheet = Parse(text, kClassMax, kExamMax);
  EXPECT_TRUE(sheet) << sheet.error().message();
  return sheet ? *sheet : ScoreSheet{};
}

// Returns "(parsed)" for accepted text, which equals no expected message, so an unexpected success
// fails the comparison.
std::string ParseFailure(std::string_view text) {
  auto sheet = Parse(text, kClassMax, kExamMax);
  return sheet ? "(parsed)" : sheet.error().message();
}

// Every refusal a single score row can meet, as the row after the header (record 2).
TEST(ParseTest, RowMessages) {
  // 1e400 overflows a double and is refused as no number, whereas 1e21 fits and is refused for its
  // size. Inf reads as a value and meets the sign or maximum check, so its message differs from
  // NaN's. Numbers are printed in a short form: -1e-7 comes back as -1e-07. Text that cannot be
  // read is quoted, with an inner quote escaped.
  static const struct {
    std::string_view row;
    std::string_view want;
  } kCases[] = {
      {",Ama,10,20", "StudentID is required"},
      {" \t ,Ama,10,20", "StudentID is required"},
      {"A1,,10,20", "StudentName is required"},
      {"A1,\xC2\xA0,10,20", "StudentName is required"},
      {"A1,Ama,,20", "ClassScore: is required"},
      {"A1,Ama,abc,20", "ClassScore: \"abc\" is not a number"},
      {"A1,Ama,\"4\"\"0\",20", "ClassScore: \"4\\\"0\" is not a number"},
      {"A1,Ama,4 0,20", "ClassScore: \"4 0\" is not a number"},
      {"A1,Ama,\"40,5\",20", "ClassScore: \"40,5\" is not a number"},
      {"A1,Ama,1e400,20", "ClassScore: \"1e400\" is not a number"},
      {"A1,Ama,-1,20", "ClassScore: -1 cannot be negative"},
      {"A1,Ama,-0.5,20", "ClassScore: -0.5 cannot be negative"},
      {"A1,Ama,-1e-7,20", "ClassScore: -1e-07 cannot be negative"},
      {"A1,Ama,40.5,20", "ClassScore: 40.5 exceeds the configured maximum of 40"},
      {"A1,Ama,40.000001,20", "ClassScore: 40.000001 exceeds the configured maximum of 40"},
      {"A1,Ama,1e21,20", "ClassScore: 1e+21 exceeds the configured maximum of 40"},
      {"A1,Ama,10,", "ExamScore: is required"},
      {"A1,Ama,10,x1", "ExamScore: \"x1\" is not a number"},
      {"A1,Ama,10,-3", "ExamScore: -3 cannot be negative"},
      {"A1,Ama,10,60.25", "ExamScore: 60.25 exceeds the configured maximum of 60"},
      // Not-a-number and infinities never pass.
      {"A1,Ama,NaN,20", "ClassScore: \"NaN\" is not a number"},
      {"A1,Ama,nan,20", "ClassScore: \"nan\" is not a number"},
      {"A1,Ama,10,NAN", "ExamScore: \"NAN\" is not a number"},
      {"A1,Ama,-nan,20", "ClassScore: \"-nan\" is not a number"},
      {"A1,Ama,Inf,20", "ClassScore: +Inf exceeds the configured maximum of 40"},
      {"A1,Ama,+infinity,20", "ClassScore: +Inf exceeds the configured maximum of 40"},
      {"A1,Ama,-Infinity,20", "ClassScore: -Inf cannot be negative"},
      {"A1,Ama,10,inf", "ExamScore: +Inf exceeds the configured maximum of 60"},
      // A formula whose value the saving program never computed.
      {"A1,Ama,=B2*2,20",
       "the ClassScore cell holds a formula without a saved value; open the file in Excel or Calc and save "
       "it "
       "again"},
      {"A1,Ama,10, =SUM(C2:C3)",
       "the ExamScore cell holds a formula without a saved value; open the file in Excel or Calc and save it "
       "again"},
      // The first failure ends the row.
      {",Ama,abc,20", "StudentID is required"},
      {"A1,,abc,20", "StudentName is required"},
      {"A1,Ama,,zz", "ClassScore: is required"},
      // The reader's refusals.
      {"A1,Ama,10,20,30", "could not parse row: record on line 2: wrong number of fields"},
      {"A1,Ama,10", "could not parse row: record on line 2: wrong number of fields"},
      {"A1,Am\"a,10,20", "could not parse row: parse error on line 2, column 6: bare \" in non-quoted-field"},
      {"A1,\"Ama\"x,10,20",
       "could not parse row: parse error on line 2, column 8: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : kCases) {
    const ScoreSheet sheet = ParseOk(std::string(kScoreHeader) + std::string(c.row) + "\n");
    EXPECT_TRUE(sheet.rows.empty()) << c.row;
    EXPECT_EQ(sheet.errors, (std::vector<RowError>{{2, std::string(c.want)}})) << c.row;
  }
}

// Both limits are inclusive. Accepted spellings go past plain decimals: 0x1p3 is 1 * 2^3 = 8, the
// underscore in 1_0 is ignored to give 10, and 1e-400 is too small for a double and becomes 0,
// unlike 1e400, which is refused.
TEST(ParseTest, AcceptedScores) {
  static const struct {
    std::string_view row;
    double class_score, exam_score;
  } kCases[] = {
      {"A1,Ama,40,60", 40, 60},  // each maximum itself
      {"A1,Ama,0,0", 0, 0},          {"A1,Ama,33.5,50.25", 33.5, 50.25},
      {"A1,Ama, 12 , 13\t", 12, 13}, {"A1,Ama,\" 12 \",\"13\"", 12, 13},
      {"A1,Ama,+5,.5", 5, 0.5},      {"A1,Ama,5.,1e1", 5, 10},
      {"A1,Ama,3.5E1,0x1p3", 35, 8}, {"A1,Ama,1_0,1e-400", 10, 0},
  };
  for (const auto& c : kCases) {
    const ScoreSheet sheet = ParseOk(std::string(kScoreHeader) + std::string(c.row));
    // Stops the test before rows[0] is read from an empty vector; the message shows why the row
    // was refused.
    ASSERT_EQ(sheet.rows.size(), 1u) << c.row << (sheet.errors.empty() ? "" : sheet.errors[0].Message);
    EXPECT_EQ(sheet.rows[0].ClassScore, c.class_score) << c.row;
    EXPECT_EQ(sheet.rows[0].ExamScore, c.exam_score) << c.row;
  }
}

// The no-break space after the name is trimmed like a blank. Repeating an ID is no error here,
// unlike in ParseClassList: both rows are returned, each with its own scores.
TEST(ParseTest, TrimsIdsAndNamesAndKeepsDuplicates) {
  const ScoreSheet sheet = ParseOk(std::string(kScoreHeader) +
                                   "  AMJ/24/101 , Ɛkuɔ Mensah\xC2\xA0,10,20\n"
                                   "AMJ/24/101,Ɛkuɔ Mensah,30,40\n");
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_TRUE(sheet.errors.empty());
  for (const ParsedRow& row : sheet.rows) {
    EXPECT_EQ(row.StudentID, "AMJ/24/101");
    EXPECT_EQ(row.StudentName, "Ɛkuɔ Mensah");
  }
  EXPECT_EQ(sheet.rows[1].ClassScore, 30);
}

// Record numbers count records read, failed and skipped ones too; lines do not count.
TEST(ParseTest, NumbersRecordsNotLines) {
  const std::string text = std::string(kScoreHeader) +        // line 1, record 1
                           "A1,Ama,10,20\n"                   // line 2, record 2
                           "\n"                               // line 3: no record
                           "A2,\"Kofi\r\nMensah\",10,50\r\n"  // lines 4-5, record 3
                           ",,,\n"                            // line 6, record 4: blank, skipped
                           "A3,Esi,10,20,99\n"                // line 7, record 5
                           "  , \t,  ,\n"                     // line 8, record 6: blank
                           "A4,,1,1\n"                        // line 9, record 7
                           "A5,Yaw,1\"0,1\n"                  // line 10, record 8
                           "\n\n"
                           "A6,Ato,50,1\n";  // line 13, record 9
  const ScoreSheet sheet = ParseOk(text);
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_EQ(sheet.rows[0].StudentID, "A1");
  EXPECT_EQ(sheet.rows[1].StudentID, "A2");
  EXPECT_EQ(sheet.rows[1].StudentName, "Kofi\nMensah");
  EXPECT_EQ(sheet.errors,
            (std::vector<RowError>{
                {5, "could not parse row: record on line 7: wrong number of fields"},
                {7, "StudentName is required"},
                {8, "could not parse row: parse error on line 10, column 9: bare \" in non-quoted-field"},
                {9, "ClassScore: 50 exceeds the configured maximum of 40"},
            }));
}

TEST(ParseTest, UnclosedQuoteTakesTheRestOfTheSheet) {
  const ScoreSheet sheet = ParseOk(std::string(kScoreHeader) +
                                   "A1,\"Ama,10,20\n"
                                   "A2,Kofi,10,20\n");
  EXPECT_TRUE(sheet.rows.empty());
  EXPECT_EQ(sheet.errors,
            (std::vector<RowError>{{2,
                                    "could not parse row: record on line 2; parse error on "
                                    "line 3, column 15: extraneous or missing \" in quoted-field"}}));
}

TEST(ParseTest, FindsColumnsByName) {
  // Any order, any case, blanks around; other columns ignored.
  ScoreSheet sheet = ParseOk(" examscore ,CLASSSCORE,studentname,StudentId,Remarks\n60, 40, Ama, A1, good\n");
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0].StudentID, "A1");
  EXPECT_EQ(sheet.rows[0].StudentName, "Ama");
  EXPECT_EQ(sheet.rows[0].ClassScore, 40);
  EXPECT_EQ(sheet.rows[0].ExamScore, 60);

  // Of two equal names the rightmost column counts.
  sheet = ParseOk("StudentID,StudentName,ClassScore,ExamScore,classscore\nA1,Ama,1,2,3\n");
  ASSERT_EQ(sheet.rows.size(), 1u);
  // The 3 is from the last column; the 1 under ClassScore is ignored.
  EXPECT_EQ(sheet.rows[0].ClassScore, 3);
}

// Names are matched without regard to case or outer blanks, but a blank or underscore inside makes
// another name. Missing ones are listed in the expected order. A header that the CSV reader
// refuses gets the prefix "read header row", and a sheet with no record counts as empty, even if
// it holds a byte-order mark.
TEST(ParseTest, SheetFailures) {
  static const struct {
    std::string_view text;
    std::string_view want;
  } kCases[] = {
      {"", "CSV is empty"},
      {"\n\r\n\n", "CSV is empty"},
      {"\xEF\xBB\xBF", "CSV is empty"},
      {"Stu\"dentID,StudentName,ClassScore,ExamScore\n",
       "read header row: parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"\"StudentID",
       "read header row: parse error on line 1, column 11: extraneous or missing \" in quoted-field"},
      {"Student ID,StudentName,ClassScore,ExamScore\n",
       "CSV is missing required column(s): studentid "
       "(expected StudentID, StudentName, ClassScore, ExamScore)"},
      {"Student_ID,StudentName,ClassScore,ExamScore\n",
       "CSV is missing required column(s): studentid "
       "(expected StudentID, StudentName, ClassScore, ExamScore)"},
      {"StudentID,StudentName\nA1,Ama\n",
       "CSV is missing required column(s): classscore, examscore "
       "(expected StudentID, StudentName, ClassScore, ExamScore)"},
      {"Remarks\n",
       "CSV is missing required column(s): studentid, studentname, classscore, examscore "
       "(expected StudentID, StudentName, ClassScore, ExamScore)"},
      // Only one byte-order mark is skipped; a second one stays in the cell.
      {"\xEF\xBB\xBF\xEF\xBB\xBFStudentID,StudentName,ClassScore,ExamScore\n",
       "CSV is missing required column(s): studentid "
       "(expected StudentID, StudentName, ClassScore, ExamScore)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseFailure(c.text), c.want) << testing::PrintToString(c.text);
}

// Excel's "CSV UTF-8" starts the file with a byte-order mark; the sheet still reads.
TEST(ParseTest, SkipsByteOrderMark) {
  // Unless the mark is skipped, it sticks to the first name and StudentID is reported missing, as
  // with the doubled mark above.
  const ScoreSheet scores =
      ParseOk("\xEF\xBB\xBFStudentID,StudentName,ClassScore,ExamScore\r\nA1,Ama,10,20\r\n");
  ASSERT_EQ(scores.rows.size(), 1u);
  EXPECT_EQ(scores.rows[0].StudentID, "A1");
  EXPECT_TRUE(scores.errors.empty());

  auto attendance = ParseAttendance("\uFEFFStudentID,DaysPresent,TotalSchoolDays\r\nA1,60,64\r\n");
  ASSERT_TRUE(attendance) << attendance.error().message();
  ASSERT_EQ(attendance->rows.size(), 1u);
  EXPECT_EQ(attendance->rows[0].StudentID, "A1");
}

// Calls the helper directly, since Parse's maximum of 40 refuses infinity by size first. With a
// maximum of infinity or NaN, "greater than max" is false for infinity, so it takes a separate
// check for finite values to refuse it, and the message is then "not a number".
TEST(ParseScoreTest, OnlyFiniteValuesPass) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // An unbounded maximum must not let infinity through.
  for (const double max : {kInf, kNaN}) {
    for (const std::string_view text : {"inf", "+Infinity", "NaN"}) {
      auto score = detail::parseScore(text, max);
      ASSERT_FALSE(score) << text << " max " << max;
      EXPECT_EQ(score.error().message(), fmt::format("\"{}\" is not a number", text));
    }
  }
  auto zero = detail::parseScore("-0", 40);
  ASSERT_TRUE(zero);
  // -0.0 equals 0, so this line alone would let a negative zero through; the sign bit shows that
  // it became plain zero.
  EXPECT_EQ(*zero, 0);
  EXPECT_FALSE(std::signbit(*zero));
}

TEST(RowErrorTest, Text) {
  EXPECT_EQ((RowError{3, "StudentID is required"}.Text()), "row 3: StudentID is required");
}

// The sheets in the shared samples folder are what schools send; they must read clean.
TEST(SampleSheetsTest, ParseCleanly) {
  // The folder comes from a macro that has to be defined at compile time. Without the folder the
  // test is skipped, not failed.
  const std::filesystem::path dir = RURO_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no samples at " << dir;
  int sheets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".csv") continue;
    // Binary mode hands CRLF line ends to the parser unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string name = entry.path().filename().string();
    ++sheets;
    // The file name picks the parser: a CSV without "attendance" in its name is read as a score
    // sheet. Each sample must also have 60 rows, so a file of another kind or size added to the
    // folder fails here.
    if (name.find("attendance") != std::string::npos) {
      auto sheet = ParseAttendance(text.str());
      ASSERT_TRUE(sheet) << name << ": " << sheet.error().message();
      EXPECT_EQ(sheet->rows.size(), 60u) << name;
      // errors[0] is evaluated only if the expectation fails, and then the list has an entry.
      EXPECT_TRUE(sheet->errors.empty()) << name << ": " << sheet->errors[0].Text();
      for (const auto& row : sheet->rows) EXPECT_EQ(row.TotalSchoolDays, 64) << name;
    } else {
      auto sheet = Parse(text.str(), kClassMax, kExamMax);
      ASSERT_TRUE(sheet) << name << ": " << sheet.error().message();
      EXPECT_EQ(sheet->rows.size(), 60u) << name;
      EXPECT_TRUE(sheet->errors.empty()) << name << ": " << sheet->errors[0].Text();
      EXPECT_EQ(sheet->rows.front().StudentID, "AMJ/24/101") << name;
    }
  }
  // A folder without CSV files would otherwise pass with nothing checked.
  EXPECT_GT(sheets, 0);
}

}  // namespace
}  // namespace ruro::importer
