// The sheet importers read the CSV sheets teachers fill in: a score sheet (StudentID,
// StudentName, ClassScore, ExamScore) per class and subject, an attendance sheet
// (StudentID, DaysPresent, TotalSchoolDays) per class and term, and a class list
// (StudentID, StudentName, Sex, Age, HouseSection) per class. Each returns the rows
// that passed and one RowError per row that did not, so a teacher sees every bad row at
// once; only a sheet that cannot be read at all (empty, unreadable header, missing
// columns) fails as a whole. Columns are found by header name in any order, ignoring
// case and surrounding white space; other columns are ignored. One leading byte-order
// mark (Excel's "CSV UTF-8") is skipped. Rows are numbered by record, the header being
// record 1; empty lines take no number, refused and blank records do.
// Pure: no storage, no files; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace ruro::importer {

// One accepted row of a score sheet. IDs and names are trimmed and never empty; the
// scores are finite, 0 ≤ score ≤ their configured maximum.
struct ParsedRow {
  std::string StudentID;
  std::string StudentName;
  double ClassScore = 0;
  double ExamScore = 0;
};

// One refused row of either sheet: its record number and what is wrong with it
// ("StudentID is required", "ClassScore: 40.5 exceeds the configured maximum of 40").
struct RowError {
  std::int64_t Row = 0;
  std::string Message;

  // "row 3: StudentID is required".
  std::string Text() const;

  friend bool operator==(const RowError&, const RowError&) = default;
};

struct ScoreSheet {
  std::vector<ParsedRow> rows;   // in sheet order
  std::vector<RowError> errors;  // in sheet order
};

// Reads a score sheet. class_score_max and exam_score_max are the settings' maxima; a
// score equal to its maximum is accepted. Fails, with no rows, with "CSV is empty",
// "read header row: <reader message>" or "CSV is missing required column(s): ...".
Result<ScoreSheet> Parse(std::string_view text, double class_score_max, double exam_score_max);

// One score row typed in a form rather than read from a sheet (the page's mark
// sheet), its cells checked exactly as Parse checks a row's; a refusal carries row.
std::expected<ParsedRow, RowError> CheckScoreRow(std::int64_t row, std::string_view student_id,
                                                 std::string_view student_name, std::string_view class_score,
                                                 std::string_view exam_score, double class_score_max,
                                                 double exam_score_max);

// One accepted row of an attendance sheet: 0 ≤ DaysPresent ≤ TotalSchoolDays.
struct ParsedAttendanceRow {
  std::string StudentID;
  std::int64_t DaysPresent = 0;
  std::int64_t TotalSchoolDays = 0;
};

struct AttendanceSheet {
  std::vector<ParsedAttendanceRow> rows;  // in sheet order
  std::vector<RowError> errors;           // in sheet order
};

// text as names are compared: white space trimmed at both ends, every character
// lower-cased ("  Maths " and "MATHS" match). Header cells are matched this way.
std::string FoldName(std::string_view text);

// Reads an attendance sheet; whether each learner exists is for the caller to check.
// Fails as Parse does.
Result<AttendanceSheet> ParseAttendance(std::string_view text);

// text without the white space at both ends.
std::string Trim(std::string_view text);

// A learner's age is 0 when not recorded, else from kMinAge to kMaxAge: nursery takes
// two-year-olds, and 30 leaves room for an over-age JHS learner while still catching a
// year of birth typed as an age.
inline constexpr std::int64_t kMinAge = 2;
inline constexpr std::int64_t kMaxAge = 30;
// The longest house or section name, in characters.
inline constexpr std::size_t kMaxHouseLength = 60;

// "F" or "M" for F, M, Female, Male, Girl or Boy in any case (text trimmed);
// std::nullopt for anything else.
std::optional<std::string> SexCode(std::string_view text);

// The number of characters (code points) of UTF-8 text.
std::size_t CharacterCount(std::string_view text);

// One accepted row of a class list. A blank Sex, Age or HouseSection cell is
// std::nullopt: it leaves what is on file alone.
struct ParsedLearnerRow {
  std::int64_t Row = 0;  // its record number, for messages about the learner on file
  std::string StudentID;
  std::string StudentName;
  std::optional<std::string> Sex;   // "F" or "M"
  std::optional<std::int64_t> Age;  // kMinAge to kMaxAge
  std::optional<std::string> HouseSection;
  friend bool operator==(const ParsedLearnerRow&, const ParsedLearnerRow&) = default;
};

struct ClassList {
  std::vector<ParsedLearnerRow> rows;  // in sheet order
  std::vector<RowError> errors;        // in sheet order
};

// Reads a class list. An ID listed a second time is a row error on its later row;
// whether a learner is on file, and in which class, is for the caller to check.
// Fails as Parse does.
Result<ClassList> ParseClassList(std::string_view text);

}  // namespace ruro::importer
