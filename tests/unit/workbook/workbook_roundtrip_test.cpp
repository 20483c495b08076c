#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {
namespace {

using namespace testutil;

// The template the program hands out, filled in by openpyxl (fill_template.py), then
// opened and saved by LibreOffice as a teacher's machine would: each sheet imports as
// the same sheet typed as CSV, and the index still names the class, term and subjects.
// fill_template.py leaves the third learner of R.M.E unmarked, which the importer
// reports as a row error at the spreadsheet's row 4.
TEST(WorkbookRoundTripTest, TemplateFilledInAndSavedBySpreadsheetProgramsImportsAsTyped) {
  const std::string python = PythonWithOpenpyxl();
  if (python.empty()) GTEST_SKIP() << "python3 with openpyxl (Debian's python3-openpyxl) is not installed";
  if (!HaveLibreOffice())
    GTEST_SKIP() << "LibreOffice (soffice, Debian's libreoffice-calc-nogui) is not installed";

  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const TemplateBook book = ClassBook();
  auto bytes = WriteXlsx(book);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const fs::path handed_out = dir.path() / "template.xlsx";
  const fs::path filled = dir.path() / "filled.xlsx";
  const fs::path saved = dir.path() / "saved" / "filled.xlsx";
  WriteFileBytes(handed_out, *bytes);

  const std::string script = ToolPath(fs::path(RURO_WORKBOOK_SCRIPTS) / "fill_template.py");
  ASSERT_TRUE(Succeeds(python + " " + ShellQuote(script) + " " + ShellQuote(ToolPath(handed_out)) + " " +
                       ShellQuote(ToolPath(filled))));
  // A profile of its own, so an office already running or the user's settings change nothing.
  ASSERT_TRUE(Succeeds("timeout 180 soffice " +
                       ShellQuote("-env:UserInstallation=file://" + ToolPath(dir.path() / "profile")) +
                       " --headless --norestore --convert-to xlsx --outdir " +
                       ShellQuote(ToolPath(dir.path() / "saved")) + " " + ShellQuote(ToolPath(filled)) +
                       " >/dev/null 2>&1"));
  ASSERT_TRUE(fs::exists(saved)) << "LibreOffice saved nothing";

  constexpr std::string_view kMaths =
      "StudentID,StudentName,ClassScore,ExamScore\n"
      "B7-001,Ɛkua Mensah,39.5,12.25\n"
      "B7-002,Ɔsei Bonsu,0,60\n"
      "B7-003,Kwabena Nyarko-Ŋmɛ,22,45.5\n"
      "B7-004,Ama Owusu 🌟,22.5,36.25\n"
      "B7-005,Yaw Boateng,23,37.5\n"
      "B7-006,Akosua Dɔkua Asante,23.5,38.75\n"
      "B7-007,Adwoa D'Almeida,24,40\n"
      "B7-008,\"Abena \"\"Maa\"\" Serwaa, Jnr\",24.5,41.25\n";
  constexpr std::string_view kRme =
      "StudentID,StudentName,ClassScore,ExamScore\n"
      "B7-001,Ɛkua Mensah,21,32.5\n"
      "B7-002,Ɔsei Bonsu,21.5,33.75\n"
      "B7-003,Kwabena Nyarko-Ŋmɛ,,\n"
      "B7-004,Ama Owusu 🌟,22.5,36.25\n"
      "B7-005,Yaw Boateng,23,37.5\n"
      "B7-006,Akosua Dɔkua Asante,23.5,38.75\n"
      "B7-007,Adwoa D'Almeida,24,40\n"
      "B7-008,\"Abena \"\"Maa\"\" Serwaa, Jnr\",24.5,41.25\n";
  constexpr std::string_view kAttendance =
      "StudentID,StudentName,DaysPresent,TotalSchoolDays\n"
      "B7-001,Ɛkua Mensah,58,60\n"
      "B7-002,Ɔsei Bonsu,57,60\n"
      "B7-003,Kwabena Nyarko-Ŋmɛ,56,60\n"
      "B7-004,Ama Owusu 🌟,55,60\n"
      "B7-005,Yaw Boateng,54,60\n"
      "B7-006,Akosua Dɔkua Asante,53,60\n"
      "B7-007,Adwoa D'Almeida,52,60\n"
      "B7-008,\"Abena \"\"Maa\"\" Serwaa, Jnr\",51,60\n";

  // openpyxl's file as well as LibreOffice's: a teacher may send either.
  for (const fs::path& file : {filled, saved}) {
    const std::string label = file.parent_path().filename().string() + "/" + file.filename().string();
    SCOPED_TRACE(label);
    auto read = Read(ReadFileBytes(file));
    ASSERT_TRUE(read) << read.error().message();

    auto index = ReadIndex(*read);
    ASSERT_TRUE(index) << "the hidden index sheet did not survive";
    EXPECT_EQ(index->class_name, book.class_name);
    EXPECT_EQ(index->term_key, book.term_key);
    EXPECT_EQ(index->subject_of_sheet.size(), 2u);
    EXPECT_EQ(index->subject_of_sheet["R.M.E-Christian"], "R.M.E/Christian");

    const Sheet* maths = FindSheet(*read, "Mathematics");
    const Sheet* rme = FindSheet(*read, "R.M.E-Christian");
    const Sheet* attendance = FindSheet(*read, kAttendanceSheet);
    ASSERT_TRUE(maths && rme && attendance);
    ExpectParsesLike(*maths, kMaths, label + " Mathematics");

    auto got = importer::Parse(ToCsv(*rme), 30, 70);
    auto want = importer::Parse(kRme, 30, 70);
    ASSERT_TRUE(got && want);
    ExpectSameSheet(*got, *want, label + " R.M.E");
    ASSERT_EQ(got->errors.size(), 1u);
    EXPECT_EQ(got->errors[0].Text(), "row 4: ClassScore: is required");
    EXPECT_EQ(got->rows.size(), 7u);

    ExpectAttendanceParsesLike(*attendance, kAttendance, label + " Attendance");
  }
}

}  // namespace
}  // namespace ruro::workbook
