#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/gofmt.hpp"
#include "base/utf8.hpp"
#include "test_support.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {
namespace {

using namespace testutil;
using Rows = std::vector<std::vector<std::string>>;

// Excel's rules for a sheet name: 1 to 31 UTF-16 units, none of [ ] : * ? / \, no
// apostrophe at either end, "History" reserved; unique ignoring case.
void ExpectValidSheetNames(const std::vector<std::string>& names, const std::vector<std::string>& reserved,
                           std::string_view label) {
  std::set<std::string> seen;
  for (const auto& r : reserved) seen.insert(importer::FoldName(r));
  for (const std::string& name : names) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < name.size();) {
      const utf8::Rune r = utf8::Decode(name, i);
      i += r.size;
      units += r.value > 0xFFFF ? 2 : 1;
    }
    EXPECT_GE(units, 1u) << label;
    EXPECT_LE(units, 31u) << label << ": " << name;
    EXPECT_EQ(name.find_first_of("[]:*?/\\"), std::string::npos) << label << ": " << name;
    EXPECT_FALSE(!name.empty() && (name.front() == '\'' || name.back() == '\'')) << label << ": " << name;
    EXPECT_NE(importer::FoldName(name), "history") << label << ": Excel reserves the name";
    EXPECT_TRUE(seen.insert(importer::FoldName(name)).second) << label << ": " << name << " twice";
  }
}

TEST(SheetNamesTest, ExcelAcceptsEveryNameAndEachSubjectKeepsItsOwn) {
  const std::vector<std::string> kReserved{std::string(kAttendanceSheet), std::string(kIndexSheet)};
  static const struct {
    std::string_view label;
    std::vector<std::string> subjects;
    std::vector<std::string> want;  // empty: only Excel's rules are checked
  } kCases[] = {
      {"names kept",
       {"Mathematics", "English Language", "Ghanaian Language (Twi)"},
       {"Mathematics", "English Language", "Ghanaian Language (Twi)"}},
      {"forbidden characters",
       {"R.M.E/Christian: Part [A]?", "Creative Arts*Design\\Craft"},
       {"R.M.E-Christian- Part -A--", "Creative Arts-Design-Craft"}},
      {"cut to 31",
       {"Religious and Moral Education and Social Studies"},
       {"Religious and Moral Education a"}},
      {"clash ignoring case", {"French", "FRENCH", "french"}, {"French", "FRENCH (2)", "french (3)"}},
      {"clash after cleaning", {"A/B", "A:B"}, {"A-B", "A-B (2)"}},
      {"clash after cutting",
       {"Career Technology and Pre-Technical Skills", "Career Technology and Pre-Technical Drawing"},
       {"Career Technology and Pre-Techn", "Career Technology and Pre-T (2)"}},
      {"reserved attendance", {"Attendance", "ATTENDANCE"}, {"Attendance (2)", "ATTENDANCE (3)"}},
      {"reserved index", {"radaruv ruro"}, {"radaruv ruro (2)"}},
      {"an emoji is not split", {"Physical Education and Health 🌟"}, {"Physical Education and Health "}},
      {"non-Latin kept", {"Ɛwe", "Dagbani Ŋ"}, {"Ɛwe", "Dagbani Ŋ"}},
      {"apostrophes at the ends", {"'Twi'"}, {}},
      {"empty subject", {""}, {}},
  };
  for (const auto& c : kCases) {
    const std::vector<std::string> names = SheetNames(c.subjects, kReserved);
    ASSERT_EQ(names.size(), c.subjects.size()) << c.label;
    ExpectValidSheetNames(names, kReserved, c.label);
    if (!c.want.empty()) {
      EXPECT_EQ(names, c.want) << c.label;
    }
  }
}

// Excel keeps the sheet name "History" for itself and repairs a workbook holding one
// on opening; History is a primary-school subject.
TEST(SheetNamesTest, ExcelsReservedHistoryIsNotUsed) {
  const std::vector<std::string> reserved{std::string(kAttendanceSheet), std::string(kIndexSheet)};
  const std::vector<std::string> names = SheetNames({"History", "history (2)", "History of Ghana"}, reserved);
  ExpectValidSheetNames(names, reserved, "History");
  EXPECT_EQ(names[2], "History of Ghana");
}

TEST(WriteXlsxTest, ReadsBackWithRosterMarksOnFileAndIndex) {
  const TemplateBook book = ClassBook();
  auto bytes = WriteXlsx(book);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto read = Read(*bytes);
  ASSERT_TRUE(read) << read.error().message();

  ASSERT_EQ(read->sheets.size(), 4u);
  EXPECT_EQ(read->sheets[3].name, kIndexSheet);
  EXPECT_TRUE(read->sheets[3].hidden);
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    const TemplateSheet& want = book.sheets[s];
    const Sheet& got = read->sheets[s];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_FALSE(got.hidden);
    ASSERT_EQ(got.rows.size(), want.rows.size() + 1);
    EXPECT_EQ(got.rows[0], HeaderOf(want.kind));
    for (std::size_t r = 0; r < want.rows.size(); ++r) {
      const TemplateRow& row = want.rows[r];
      std::vector<std::string> cells{row.id, row.name};
      if (row.first || row.second) cells.push_back(row.first ? FormatReal(*row.first) : "");
      if (row.second) cells.push_back(FormatReal(*row.second));
      EXPECT_EQ(got.rows[r + 1], cells);
    }
  }

  auto index = ReadIndex(*read);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->class_name, "Basic 7");
  EXPECT_EQ(index->term_key, "2024/2025-1");
  const std::unordered_map<std::string, std::string> subjects{{"Mathematics", "Mathematics"},
                                                              {"R.M.E-Christian", "R.M.E/Christian"}};
  EXPECT_EQ(index->subject_of_sheet, subjects);
}

// A school's class and term go into the printed page header, where "&" starts a code:
// the fuzzer found a class name with "&[Picture]" that made libxlsxwriter free the
// header twice. Names with codes in them, and very long ones, are written whole into
// the index all the same.
TEST(WriteXlsxTest, ClassAndTermWithHeaderCodesOrGreatLengthAreWritten) {
  const std::string long_name(400, 'B');
  const struct {
    std::string class_name, term_key;
  } kCases[] = {
      {"Stu&[Picture]s &G &&G", "2024/2025 &[Page] &P"},
      {"Basic 7 & 8", long_name},
      {long_name + "Ɛ", "Term & 1"},
  };
  for (const auto& c : kCases) {
    TemplateBook book = ClassBook();
    book.class_name = c.class_name;
    book.term_key = c.term_key;
    auto bytes = WriteXlsx(book);
    ASSERT_TRUE(bytes) << c.class_name << ": " << bytes.error().message();
    auto read = Read(*bytes);
    ASSERT_TRUE(read) << read.error().message();
    auto index = ReadIndex(*read);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->class_name, c.class_name);
    EXPECT_EQ(index->term_key, c.term_key);
  }
}

// A cell holds at most 32,767 characters: a longer stored name fails the template with
// the reason instead of a workbook Excel would cut or refuse.
TEST(WriteXlsxTest, NameOverExcelsCellLimitFailsWithTheReason) {
  TemplateBook book = ClassBook();
  book.sheets[1].rows[3].name = std::string(40000, 'a');
  auto bytes = WriteXlsx(book);
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().message().find("32,767 characters"), std::string::npos) << bytes.error().message();
}

// A template whose marks are all on file imports exactly those marks.
TEST(WriteXlsxTest, MarksOnFileImportUnchanged) {
  TemplateBook book = ClassBook();
  TemplateSheet& maths = book.sheets[0];
  for (std::size_t i = 0; i < maths.rows.size(); ++i) {
    maths.rows[i].first = 40 - 2.25 * static_cast<double>(i);
    maths.rows[i].second = 0.5 + 7.25 * static_cast<double>(i);
  }
  auto bytes = WriteXlsx(book);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto read = Read(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  auto parsed = importer::Parse(ToCsv(read->sheets[0]), 40, 60);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_TRUE(parsed->errors.empty()) << parsed->errors[0].Text();
  ASSERT_EQ(parsed->rows.size(), maths.rows.size());
  for (std::size_t i = 0; i < maths.rows.size(); ++i) {
    EXPECT_EQ(parsed->rows[i].StudentID, maths.rows[i].id);
    EXPECT_EQ(parsed->rows[i].StudentName, maths.rows[i].name);
    EXPECT_EQ(parsed->rows[i].ClassScore, *maths.rows[i].first) << maths.rows[i].id;
    EXPECT_EQ(parsed->rows[i].ExamScore, *maths.rows[i].second) << maths.rows[i].id;
  }
}

// What a spreadsheet program sees in the workbook, asked of openpyxl: one line per
// sheet's state, locks of A1, A2 and B2, lock of a filled C2, locks of the first five
// columns, and each check of values. Empty when python3 with openpyxl is missing.
std::set<std::string> SeenByOpenpyxl(const std::string& bytes) {
  const std::string python = PythonWithOpenpyxl();
  if (python.empty()) return {};
  ScratchDir dir;
  EXPECT_FALSE(dir.path().empty());
  WriteFileBytes(dir.path() / "template.xlsx", bytes);
  WriteFileBytes(dir.path() / "template_check.py", R"py(import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    p = ws.protection
    print("sheet", ws.title, ws.sheet_state, ws.freeze_panes, p.sheet, bool(p.password), sep="|")
    print("cells", ws.title, *(ws[ref].protection.locked for ref in ("A1", "A2", "B2")), sep="|")
    if ws["C2"].value is not None:
        print("mark", ws.title, ws["C2"].protection.locked, sep="|")
    cols = [next((d.protection.locked for d in ws.column_dimensions.values()
                  if d.min is not None and d.min <= c <= d.max), None) for c in range(1, 6)]
    print("columns", ws.title, *cols, sep="|")
    for v in ws.data_validations.dataValidation:
        print("check", ws.title, v.type, v.operator or "between", v.formula1, v.formula2, v.sqref, sep="|")
)py");
  const fs::path out = dir.path() / "out.txt";
  EXPECT_TRUE(Succeeds(python + " " + ShellQuote(ToolPath(dir.path() / "template_check.py")) + " " +
                       ShellQuote(ToolPath(dir.path() / "template.xlsx")) + " >" +
                       ShellQuote(ToolPath(out))));
  std::set<std::string> lines;
  std::string text = ReadFileBytes(out);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.insert(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A template as a spreadsheet program sees it: the header frozen, the sheet protected
// without a password, the header and the roster's IDs and names locked, a mark on file
// and whole columns (for learners added below) open, marks checked against the
// sheet's maxima and days against 0, the index hidden.
TEST(WriteXlsxTest, SpreadsheetProgramSeesChecksLocksAndFrozenHeader) {
  if (PythonWithOpenpyxl().empty())
    GTEST_SKIP() << "python3 with openpyxl (Debian's python3-openpyxl) is not installed";
  auto bytes = WriteXlsx(ClassBook());
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::set<std::string> want{
      "sheet|Mathematics|visible|A2|True|False",
      "cells|Mathematics|True|True|True",
      "mark|Mathematics|False",
      "columns|Mathematics|False|False|False|False|None",
      "check|Mathematics|decimal|between|0|40|C2:C1048576",
      "check|Mathematics|decimal|between|0|60|D2:D1048576",
      "sheet|R.M.E-Christian|visible|A2|True|False",
      "cells|R.M.E-Christian|True|True|True",
      "columns|R.M.E-Christian|False|False|False|False|None",
      "check|R.M.E-Christian|decimal|between|0|30|C2:C1048576",
      "check|R.M.E-Christian|decimal|between|0|70|D2:D1048576",
      "sheet|Attendance|visible|A2|True|False",
      "cells|Attendance|True|True|True",
      "mark|Attendance|False",
      "columns|Attendance|False|False|False|False|None",
      "check|Attendance|whole|greaterThanOrEqual|0|None|C2:C1048576",
      "check|Attendance|whole|greaterThanOrEqual|0|None|D2:D1048576",
      "sheet|radaruv Ruro|hidden|None|False|False",
      "cells|radaruv Ruro|True|True|True",
      "columns|radaruv Ruro|None|None|None|None|None",
  };
  EXPECT_EQ(SeenByOpenpyxl(*bytes), want);
}

// A class list locks only the IDs on file (names are corrected there), offers F or M,
// and checks ages and house names as the importer does.
TEST(WriteXlsxTest, ClassListChecksSexAgeAndHouse) {
  if (PythonWithOpenpyxl().empty())
    GTEST_SKIP() << "python3 with openpyxl (Debian's python3-openpyxl) is not installed";
  const TemplateSheet list{TemplateSheet::Kind::ClassList,
                           "Class List",
                           "",
                           0,
                           0,
                           {{"B7-001", "Ɛkua Mensah", 12, std::nullopt, "F", "Aggrey"}}};
  auto bytes = WriteXlsx({"Basic 7", "", {list}});
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::set<std::string> want{
      "sheet|Class List|visible|A2|True|False",
      "cells|Class List|True|True|False",
      "mark|Class List|False",
      "columns|Class List|False|False|False|False|False",
      "check|Class List|list|between|\"F,M\"|None|C2:C1048576",
      "check|Class List|whole|between|2|30|D2:D1048576",
      "check|Class List|textLength|lessThanOrEqual|60|None|E2:E1048576",
      "sheet|radaruv Ruro|hidden|None|False|False",
      "cells|radaruv Ruro|True|True|True",
      "columns|radaruv Ruro|None|None|None|None|None",
  };
  EXPECT_EQ(SeenByOpenpyxl(*bytes), want);
}

TEST(WriteCsvTest, StartsWithByteOrderMarkAndImportsUnchanged) {
  const TemplateBook book = ClassBook();
  TemplateSheet maths = book.sheets[0];
  for (auto& row : maths.rows) {
    if (!row.first) row.first = 20.5;
    if (!row.second) row.second = 33.25;
  }
  const std::string csv = WriteCsv(maths);
  ASSERT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "StudentID,StudentName,ClassScore,ExamScore"))
      << csv;
  auto parsed = importer::Parse(csv, 40, 60);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_TRUE(parsed->errors.empty()) << parsed->errors[0].Text();
  ASSERT_EQ(parsed->rows.size(), maths.rows.size());
  for (std::size_t i = 0; i < maths.rows.size(); ++i) {
    EXPECT_EQ(parsed->rows[i].StudentID, maths.rows[i].id);
    EXPECT_EQ(parsed->rows[i].StudentName, maths.rows[i].name);
    EXPECT_EQ(parsed->rows[i].ClassScore, *maths.rows[i].first);
    EXPECT_EQ(parsed->rows[i].ExamScore, *maths.rows[i].second);
  }

  // Marks not on file are empty fields: the sheet imports once the teacher fills them.
  const std::string blank = WriteCsv(book.sheets[1]);
  EXPECT_EQ(CsvRecords(std::string_view(blank).substr(3))[1],
            (std::vector<std::string>{"B7-001", "Ɛkua Mensah", "", ""}));

  TemplateSheet attendance = book.sheets[2];
  for (auto& row : attendance.rows) {
    if (!row.first) row.first = 57;
    if (!row.second) row.second = 60;
  }
  auto days = importer::ParseAttendance(WriteCsv(attendance));
  ASSERT_TRUE(days) << days.error().message();
  EXPECT_TRUE(days->errors.empty());
  ASSERT_EQ(days->rows.size(), attendance.rows.size());
  EXPECT_EQ(days->rows[0].DaysPresent, 58);
  EXPECT_EQ(days->rows[7].StudentID, "B7-008");
  EXPECT_EQ(days->rows[7].DaysPresent, 57);
}

}  // namespace
}  // namespace ruro::workbook
