// Excel workbooks (.xlsx) for the score sheets: reading a workbook a teacher filled in
// into its sheets' cells, each sheet as CSV text the sheet importers read unchanged,
// and writing the templates the program hands out (a workbook of one or more sheets,
// or one CSV sheet) filled from the roster.
// Pure: no storage; Read and ToCsv touch no files, WriteXlsx only a temporary folder
// of its own. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/error.hpp"

namespace ruro::workbook {

// ---- Reading ----

// A workbook whose parts would unpack to more than this is refused (a zip bomb), and
// so is one whose cells hold more text than this (one long text used in many cells).
inline constexpr std::size_t kMaxUnpackedBytes = 64u << 20;
// A sheet with a value beyond these is refused rather than read as a score sheet; a
// class's sheet needs a few hundred rows and a handful of columns.
inline constexpr std::size_t kMaxRows = 10000;
inline constexpr std::size_t kMaxColumns = 256;
// Cells kept for the whole workbook, empty ones before a value in its row included.
inline constexpr std::size_t kMaxCells = 2000000;

struct Sheet {
  std::string name;
  bool hidden = false;  // hidden or very hidden in Excel
  // rows[i] holds the cells of the sheet's row i + 1, each as a teacher sees it:
  // text as typed, a number as its shortest decimal text (39.5), a formula's saved
  // value ("=SUM(B2:C2)" when the file saved none), TRUE/FALSE, an error (#DIV/0!).
  // Cells missing before a value are empty strings; a row ends at its last value and
  // the list at the last row with one.
  std::vector<std::vector<std::string>> rows;
};

struct Workbook {
  std::vector<Sheet> sheets;  // worksheets in the workbook's order (chart sheets left out)
};

// Reads the bytes of an .xlsx file. Fails with a message for the teacher when the
// bytes are not a workbook: an old .xls, a password-protected workbook, plain text
// (a CSV named .xlsx), a damaged or truncated file, or one that would unpack to more
// than kMaxUnpackedBytes.
Result<Workbook> Read(std::string_view bytes);

// The sheet as the importers' CSV text: every row from the first with a value to the
// last, each with as many fields as the widest, every field quoted. Empty rows stay
// as records of empty fields, so the importers' row numbers count from the first row
// with a value (row 1 of a template, its header).
std::string ToCsv(const Sheet& sheet);

// ---- Templates ----

// The hidden sheet that tells which class, term and subjects a template was made for.
inline constexpr std::string_view kIndexSheet = "radaruv Ruro";
// The attendance sheet's name in a class workbook.
inline constexpr std::string_view kAttendanceSheet = "Attendance";

// What a template's index sheet records.
struct Index {
  std::string class_name;
  std::string term_key;
  std::unordered_map<std::string, std::string> subject_of_sheet;  // sheet name → subject
};

// The index of a workbook the program wrote; nullopt when it has none.
std::optional<Index> ReadIndex(const Workbook& book);

// Sheet names for subjects, in order: the subject itself when Excel accepts it as a
// name; else with the characters Excel refuses ([ ] : * ? / \) turned into "-" and cut
// to Excel's 31 characters; a name already taken (ignoring case; reserved names and
// "History", which Excel keeps for itself, included) gets " (2)", " (3)", … within
// the limit.
std::vector<std::string> SheetNames(const std::vector<std::string>& subjects,
                                    const std::vector<std::string>& reserved);

// One learner's line in a template: the scores or days on file, empty when none; in
// a class list, the details on file.
struct TemplateRow {
  std::string id;
  std::string name;
  std::optional<double> first;   // ClassScore, DaysPresent, or a class list's Age
  std::optional<double> second;  // ExamScore, or TotalSchoolDays
  std::string sex = {};          // a class list's Sex ("F", "M" or "")
  std::string house = {};        // a class list's HouseSection
};

struct TemplateSheet {
  // A class list has the columns StudentID, StudentName, Sex, Age and HouseSection.
  enum class Kind { Scores, Attendance, ClassList };
  Kind kind = Kind::Scores;
  std::string name;     // the sheet's name; a valid Excel name
  std::string subject;  // the subject of a score sheet; "" for attendance
  double class_score_max = 0;
  double exam_score_max = 0;
  std::vector<TemplateRow> rows;  // roster order
};

struct TemplateBook {
  std::string class_name;
  std::string term_key;
  std::vector<TemplateSheet> sheets;
};

// The .xlsx bytes: each sheet with its header row frozen, the learners' IDs and names
// locked (sheet protection without a password; a class list's names stay open),
// value cells checked by Excel (decimals from 0 to the maxima; whole days from 0; F
// or M, a whole age in the importer's range, a house of at most its length),
// columns sized to the names; and the hidden index sheet.
Result<std::string> WriteXlsx(const TemplateBook& book);

// One sheet as CSV: a UTF-8 byte-order mark (for Excel), the header, one line per row.
std::string WriteCsv(const TemplateSheet& sheet);

// The header cells of a sheet of the kind, as the importers read them.
const std::vector<std::string>& HeaderOf(TemplateSheet::Kind kind);

}  // namespace ruro::workbook
