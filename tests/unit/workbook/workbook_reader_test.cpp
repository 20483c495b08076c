#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {
namespace {

using namespace testutil;
using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kHeader{"StudentID", "StudentName", "ClassScore", "ExamScore"};

Result<Workbook> ReadFixture(std::string_view name) {
  return Read(ReadFileBytes(Fixture(name)));
}

// A sheet of a fixture made by a spreadsheet program, as the teacher saw it in that
// program, and the same sheet typed as CSV; both must import alike, with the
// row errors listed (maxima 40 and 60).
struct GoodCase {
  std::string_view fixture;
  std::string_view sheet;
  Rows rows;
  std::string_view csv;
  std::vector<std::string_view> errors;
};

std::vector<std::string> NoteRow() {
  std::vector<std::string> row{"B7-001", "Ɛkua Mensah", "35", "52.5"};
  row.resize(27);  // the note sits in column AB
  row.push_back("moved from 7B");
  return row;
}

const std::vector<GoodCase>& GoodCases() {
  static const std::vector<GoodCase> kCases{
      // Typed in LibreOffice: shared strings, half marks, an empty row kept in the count.
      {"libreoffice_shared_strings.xlsx",
       "libreoffice_shared_strings",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "39.5", "12.25"},
        {"B7-002", "Ɔsei Bonsu", "40", "60"},
        {},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "0", "0"},
        {"B7-004", "Ama Owusu 🌟", "28.75", "45.5"},
        {"B7-005", "Yaw Boateng", "41", "50"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,39.5,12.25\n"
       "B7-002,Ɔsei Bonsu,40,60\n"
       ",,,\n"
       "B7-003,Kwabena Nyarko-Ŋmɛ,0,0\n"
       "B7-004,Ama Owusu 🌟,28.75,45.5\n"
       "B7-005,Yaw Boateng,41,50\n",
       {"row 7: ClassScore: 41 exceeds the configured maximum of 40"}},
      // Formulas as openpyxl saves them, with no value: the formula is what there is,
      // and the importer refuses it as a mark, saying how to get the value saved.
      {"openpyxl_formulas.xlsx",
       "Mathematics",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "35", "=30+9.5"},
        {"B7-002", "=CONCATENATE(\"Ɔsei\",\" \",\"Bonsu\")", "=SUM(10,2.25)", "48"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "20", "=1/0"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,35,=30+9.5\n"
       "B7-002,\"=CONCATENATE(\"\"Ɔsei\"\",\"\" \"\",\"\"Bonsu\"\")\",\"=SUM(10,2.25)\",48\n"
       "B7-003,Kwabena Nyarko-Ŋmɛ,20,=1/0\n",
       {"row 2: the ExamScore cell holds a formula without a saved value; open the file in Excel or Calc and "
        "save it again",
        "row 3: the ClassScore cell holds a formula without a saved value; open the file in Excel or Calc "
        "and "
        "save it again",
        "row 4: the ExamScore cell holds a formula without a saved value; open the file in Excel or Calc and "
        "save it again"}},
      // The same saved again by LibreOffice, which stores each formula's value: a
      // number, a text, an error.
      {"libreoffice_formulas.xlsx",
       "Mathematics",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "35", "39.5"},
        {"B7-002", "Ɔsei Bonsu", "12.25", "48"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "20", "#DIV/0!"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,35,39.5\n"
       "B7-002,Ɔsei Bonsu,12.25,48\n"
       "B7-003,Kwabena Nyarko-Ŋmɛ,20,#DIV/0!\n",
       {"row 4: ExamScore: \"#DIV/0!\" is not a number"}},
      // Cells left out anywhere in a row, an unwritten row, a note far to the right.
      {"openpyxl_gaps.xlsx",
       "Science",
       {kHeader,
        NoteRow(),
        {"B7-002", "", "30", "40"},
        {"B7-003", "Ɔsei Bonsu"},
        {},
        {"B7-004", "Kwabena Nyarko-Ŋmɛ", "12.25"},
        {"B7-005", "Ama Owusu 🌟", "", "44"},
        {"B7-006", "Yaw Boateng", "40", "60"}},
       "StudentID,StudentName,ClassScore,ExamScore,Note\n"
       "B7-001,Ɛkua Mensah,35,52.5,moved from 7B\n"
       "B7-002,,30,40,\n"
       "B7-003,Ɔsei Bonsu,,,\n"
       ",,,,\n"
       "B7-004,Kwabena Nyarko-Ŋmɛ,12.25,,\n"
       "B7-005,Ama Owusu 🌟,,44,\n"
       "B7-006,Yaw Boateng,40,60,\n",
       {"row 3: StudentName is required", "row 4: ClassScore: is required", "row 6: ExamScore: is required",
        "row 7: ClassScore: is required"}},
      // A heading merged over two columns: the covered cell is empty, not a second
      // "StudentName" that would pull the names from the empty column.
      {"libreoffice_merged_header.xlsx",
       "Mathematics",
       {{"StudentID", "StudentName", "", "ClassScore", "ExamScore"},
        {"B7-001", "Ɛkua Mensah", "", "39.5", "12.25"},
        {"B7-002", "Ɔsei Bonsu", "", "40", "60"}},
       "StudentID,StudentName,,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,,39.5,12.25\n"
       "B7-002,Ɔsei Bonsu,,40,60\n",
       {}},
      // Inline strings, one in two rich-text runs; an ID stored as a number.
      {"inline_strings.xlsx",
       "Mathematics",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "39.5", "12.25"},
        {"B7-002", "Ama Owusu 🌟", "20", "41"},
        {"2024005", "Kwabena Nyarko-Ŋmɛ", "0", "60"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,39.5,12.25\n"
       "B7-002,Ama Owusu 🌟,20,41\n"
       "2024005,Kwabena Nyarko-Ŋmɛ,0,60\n",
       {}},
      // Excel's float tails read as Excel shows them: 60.000000000000007 is the
      // maximum 60, not a mark over it.
      {"float_tail.xlsx",
       "Mathematics",
       {kHeader, {"B7-001", "Ɛkua Mensah", "39.5", "60"}, {"B7-002", "Ɔsei Bonsu", "12.25", "45"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,39.5,60\n"
       "B7-002,Ɔsei Bonsu,12.25,45\n",
       {}},
      // Prefixed XML, rows and cells without references (an empty <row/> still counts).
      {"exporter_style.xlsx",
       "Mathematics",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "39.5", "12.25"},
        {},
        {"B7-002", "Kwabena Nyarko-Ŋmɛ", "40", "60"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,39.5,12.25\n"
       ",,,\n"
       "B7-002,Kwabena Nyarko-Ŋmɛ,40,60\n",
       {}},
      {"exporter_style.xlsx",
       "Science",
       {kHeader, {"B7-001", "Ɛkua Mensah", "31.5", "50"}, {"B7-002", "Ɔsei Bonsu", "22", "47.25"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,31.5,50\n"
       "B7-002,Ɔsei Bonsu,22,47.25\n",
       {}},
      {"openpyxl_multi_sheet.xlsx",
       "English Language",
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "30", "45.5"},
        {"B7-002", "Ɔsei Bonsu", "25.25", "61"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "18", "33"}},
       "StudentID,StudentName,ClassScore,ExamScore\n"
       "B7-001,Ɛkua Mensah,30,45.5\n"
       "B7-002,Ɔsei Bonsu,25.25,61\n"
       "B7-003,Kwabena Nyarko-Ŋmɛ,18,33\n",
       {"row 3: ExamScore: 61 exceeds the configured maximum of 60"}},
  };
  return kCases;
}

TEST(WorkbookReadTest, CellsReadAsTheProgramThatSavedThemShowsThem) {
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(std::string(c.fixture) + " / " + std::string(c.sheet));
    auto book = ReadFixture(c.fixture);
    ASSERT_TRUE(book) << book.error().message();
    const Sheet* sheet = FindSheet(*book, c.sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows, c.rows);
  }
}

TEST(WorkbookReadTest, SheetsImportLikeTheSameSheetTypedAsCsv) {
  for (const GoodCase& c : GoodCases()) {
    const std::string label = std::string(c.fixture) + " / " + std::string(c.sheet);
    auto book = ReadFixture(c.fixture);
    ASSERT_TRUE(book) << label << ": " << book.error().message();
    const Sheet* sheet = FindSheet(*book, c.sheet);
    ASSERT_NE(sheet, nullptr) << label;
    ExpectParsesLike(*sheet, c.csv, label);

    auto parsed = importer::Parse(ToCsv(*sheet), kClassMax, kExamMax);
    ASSERT_TRUE(parsed) << label;
    std::vector<std::string> errors;
    for (const auto& e : parsed->errors) errors.push_back(e.Text());
    EXPECT_EQ(errors, std::vector<std::string>(c.errors.begin(), c.errors.end())) << label;
  }
}

// The class workbook as openpyxl wrote it and as LibreOffice saved it again (which
// turns "very hidden" into "hidden"): every worksheet in order, hidden ones marked.
TEST(WorkbookReadTest, ClassWorkbookKeepsSheetOrderAndHiddenSheets) {
  const struct {
    std::string_view name;
    bool hidden;
    Rows rows;
  } kSheets[] = {
      {"Mathematics",
       false,
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "39.5", "12.25"},
        {"B7-002", "Ɔsei Bonsu", "40", "60"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "0", "0"}}},
      {"English Language",
       false,
       {kHeader,
        {"B7-001", "Ɛkua Mensah", "30", "45.5"},
        {"B7-002", "Ɔsei Bonsu", "25.25", "61"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "18", "33"}}},
      {"Notes", true, {{"Marked by Mr. Asante"}}},
      {"Attendance",
       false,
       {{"StudentID", "StudentName", "DaysPresent", "TotalSchoolDays"},
        {"B7-001", "Ɛkua Mensah", "58", "60"},
        {"B7-002", "Ɔsei Bonsu", "60", "60"},
        {"B7-003", "Kwabena Nyarko-Ŋmɛ", "61", "60"}}},
      {"Lists", true, {{"Mathematics"}}},
  };
  for (std::string_view fixture : {"openpyxl_multi_sheet.xlsx", "libreoffice_multi_sheet.xlsx"}) {
    SCOPED_TRACE(fixture);
    auto book = ReadFixture(fixture);
    ASSERT_TRUE(book) << book.error().message();
    ASSERT_EQ(book->sheets.size(), std::size(kSheets));
    for (std::size_t i = 0; i < std::size(kSheets); ++i) {
      EXPECT_EQ(book->sheets[i].name, kSheets[i].name);
      EXPECT_EQ(book->sheets[i].hidden, kSheets[i].hidden) << kSheets[i].name;
      EXPECT_EQ(book->sheets[i].rows, kSheets[i].rows) << kSheets[i].name;
    }
    EXPECT_FALSE(ReadIndex(*book)) << "only the program's own templates carry an index";

    const Sheet* attendance = FindSheet(*book, "Attendance");
    ASSERT_NE(attendance, nullptr);
    ExpectAttendanceParsesLike(*attendance,
                               "StudentID,StudentName,DaysPresent,TotalSchoolDays\n"
                               "B7-001,Ɛkua Mensah,58,60\n"
                               "B7-002,Ɔsei Bonsu,60,60\n"
                               "B7-003,Kwabena Nyarko-Ŋmɛ,61,60\n",
                               fixture);
  }
}

// Sheets come in the workbook's order, not in the order of their files' names.
TEST(WorkbookReadTest, SheetOrderIsTheWorkbooksNotTheFileNames) {
  auto book = ReadFixture("exporter_style.xlsx");
  ASSERT_TRUE(book) << book.error().message();
  ASSERT_EQ(book->sheets.size(), 2u);
  EXPECT_EQ(book->sheets[0].name, "Mathematics");
  EXPECT_EQ(book->sheets[1].name, "Science");
}

// Every file that is no readable workbook fails with a message that tells the teacher
// what the file is and what to do, never with an empty sheet.
TEST(WorkbookReadTest, RefusesWhatIsNoWorkbookSayingWhy) {
  static const struct {
    std::string_view fixture;
    std::string_view says;
  } kCases[] = {
      {"bad_empty.xlsx", "the file is empty"},
      {"bad_csv_renamed.xlsx", "plain text, as a CSV sheet does"},
      {"bad_old_excel.xls", "old Excel 97-2003 workbook (.xls)"},
      {"bad_password.xlsx", "protected by a password"},
      {"bad_truncated.xlsx", "damaged or incomplete"},
      {"bad_bomb.xlsx", "more than 64 MB"},
      {"bad_bomb_many_parts.xlsx", "more than 64 MB"},
      {"bad_bomb_lying_size.xlsx", "damaged"},
      {"bad_zip_of_text.xlsx", "not an Excel workbook (.xlsx)"},
      {"bad_word_document.xlsx", "not an Excel workbook (.xlsx)"},
      {"bad_far_cell.xlsx", "beyond row 10000"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = ReadFileBytes(Fixture(c.fixture));
    ASSERT_TRUE(!bytes.empty() || c.fixture == "bad_empty.xlsx") << c.fixture << " is missing";
    auto book = Read(bytes);
    ASSERT_FALSE(book) << c.fixture << " was read as a workbook of " << book->sheets.size() << " sheets";
    EXPECT_NE(book.error().message().find(c.says), std::string::npos)
        << c.fixture << ": " << book.error().message();
  }
}

// Small files the fuzzer found that once wrote out of bounds or took gigabytes and
// seconds: now each is read within the limits or refused for them.
TEST(WorkbookReadTest, HostileFilesStayWithinTheLimits) {
  // A row element inside a cell, numbered so that counting on wrapped to row 0.
  auto nested = Read(ReadFileBytes(Fixture("hostile_row_in_cell.xlsx")));
  ASSERT_TRUE(nested) << nested.error().message();
  ASSERT_FALSE(nested->sheets.empty());
  EXPECT_EQ(nested->sheets[0].rows, Rows{{"1"}});

  static const struct {
    std::string_view fixture;
    std::string_view says;
  } kCases[] = {
      {"hostile_long_text_in_many_cells.xlsx",
       "far more than a school's score sheets"},  // one 8 MB text, 300 cells
      {"hostile_far_column_every_row.xlsx",
       "beyond row 10000 or column 256"},                               // a cell in column 1024 of each row
      {"hostile_one_far_cell.xlsx", "beyond row 10000 or column 256"},  // AMJ65536 alone
  };
  for (const auto& c : kCases) {
    auto book = Read(ReadFileBytes(Fixture(c.fixture)));
    ASSERT_FALSE(book) << c.fixture;
    EXPECT_NE(book.error().message().find(c.says), std::string::npos)
        << c.fixture << ": " << book.error().message();
  }
}

// The bytes of a good workbook cut anywhere never read as a workbook, and never crash.
TEST(WorkbookReadTest, EveryCutOfAWorkbookIsRefused) {
  const std::string bytes = ReadFileBytes(Fixture("libreoffice_shared_strings.xlsx"));
  ASSERT_FALSE(bytes.empty());
  for (std::size_t size = 0; size < bytes.size(); size += 97) {
    auto book = Read(std::string_view(bytes).substr(0, size));
    EXPECT_FALSE(book) << "cut at " << size;
  }
}

// ToCsv gives the importers what the sheet shows: rows before the first value left
// out, so the header is record 1; empty rows kept as records, so later row numbers
// are the spreadsheet's; short rows padded; quotes, commas and line breaks in a cell
// kept whole.
TEST(ToCsvTest, ReadsBackAsTheSheetsRows) {
  Sheet sheet;
  sheet.rows = {{},
                {},
                kHeader,
                {"B7-001", "Abena \"Maa\" Serwaa, Jnr", "39.5", "12.25"},
                {},
                {"B7-002", "Ɔsei\nBonsu"},
                {"", "", "", "", "", "extra"}};
  const Rows want{{"StudentID", "StudentName", "ClassScore", "ExamScore", "", ""},
                  {"B7-001", "Abena \"Maa\" Serwaa, Jnr", "39.5", "12.25", "", ""},
                  {"", "", "", "", "", ""},
                  {"B7-002", "Ɔsei\nBonsu", "", "", "", ""},
                  {"", "", "", "", "", "extra"}};
  EXPECT_EQ(CsvRecords(ToCsv(sheet)), want);

  auto parsed = importer::Parse(ToCsv(sheet), kClassMax, kExamMax);
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0].StudentName, "Abena \"Maa\" Serwaa, Jnr");
  ASSERT_EQ(parsed->errors.size(), 2u);
  EXPECT_EQ(parsed->errors[0].Text(), "row 4: ClassScore: is required");
  EXPECT_EQ(parsed->errors[1].Text(), "row 5: StudentID is required");
}

TEST(ToCsvTest, EmptySheetIsAnEmptyCsv) {
  Sheet sheet;
  sheet.rows = {{}, {}};
  EXPECT_EQ(ToCsv(sheet), "");
  auto parsed = importer::Parse(ToCsv(sheet), kClassMax, kExamMax);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "CSV is empty");
}

}  // namespace
}  // namespace ruro::workbook
