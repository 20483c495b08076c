// Helpers the workbook tests share: fixture files, scratch folders, the spreadsheet
// programs (Debian's python3 with openpyxl, LibreOffice) run as a teacher's machine
// would, and comparisons of parsed sheets that name the differing row.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importer/csv_reader.hpp"
#include "importer/importer.hpp"
#include "platform/paths.hpp"
#include "support/test_platform.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook::testutil {

namespace fs = std::filesystem;

inline constexpr double kClassMax = 40;
inline constexpr double kExamMax = 60;

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

inline void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path Fixture(std::string_view name) {
  return fs::path(RURO_WORKBOOK_FIXTURES) / name;
}

// A folder of its own under the test's scratch folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    if (const std::string dir = test_platform::MakeTempDir("workbook-"); !dir.empty()) {
      path_ = platform::FromUtf8(dir);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline bool Succeeds(const std::string& command) {
  return test_platform::CommandSucceeds(command);
}

// A path for the Linux programs the tests run.
inline std::string ToolPath(const fs::path& path) {
  return test_platform::UnixPath(path);
}

// Debian's python3 when it has openpyxl (an interpreter earlier on PATH may lack
// it), else any python3 that has it; "" when none.
inline std::string PythonWithOpenpyxl() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (Succeeds(std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1")) return python;
  }
  return "";
}

inline bool HaveLibreOffice() {
  return Succeeds("command -v soffice >/dev/null 2>&1");
}

// A text for the shell, in single quotes.
inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The records of CSV text as the importers' reader splits them.
inline std::vector<std::vector<std::string>> CsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  importer::CsvReader reader(text);
  while (auto record = reader.Read()) {
    EXPECT_TRUE(*record) << record->error().message();
    if (*record) records.push_back(**record);
  }
  return records;
}

inline const Sheet* FindSheet(const Workbook& book, std::string_view name) {
  for (const Sheet& sheet : book.sheets) {
    if (sheet.name == name) return &sheet;
  }
  return nullptr;
}

// A class of eight, two subjects (one named apart from its sheet) and attendance,
// some marks on file.
inline TemplateBook ClassBook() {
  const std::vector<std::pair<std::string, std::string>> learners{
      {"B7-001", "Ɛkua Mensah"},        {"B7-002", "Ɔsei Bonsu"},
      {"B7-003", "Kwabena Nyarko-Ŋmɛ"}, {"B7-004", "Ama Owusu 🌟"},
      {"B7-005", "Yaw Boateng"},        {"B7-006", "Akosua Dɔkua Asante"},
      {"B7-007", "Adwoa D'Almeida"},    {"B7-008", "Abena \"Maa\" Serwaa, Jnr"},
  };
  TemplateBook book;
  book.class_name = "Basic 7";
  book.term_key = "2024/2025-1";
  TemplateSheet maths{TemplateSheet::Kind::Scores, "Mathematics", "Mathematics", 40, 60, {}};
  TemplateSheet rme{TemplateSheet::Kind::Scores, "R.M.E-Christian", "R.M.E/Christian", 30, 70, {}};
  TemplateSheet attendance{TemplateSheet::Kind::Attendance, "Attendance", "", 0, 0, {}};
  for (const auto& [id, name] : learners) {
    maths.rows.push_back({id, name, std::nullopt, std::nullopt});
    rme.rows.push_back({id, name, std::nullopt, std::nullopt});
    attendance.rows.push_back({id, name, std::nullopt, std::nullopt});
  }
  maths.rows[0].first = 39.5;
  maths.rows[0].second = 12.25;
  maths.rows[1].first = 0;
  maths.rows[1].second = 60;
  maths.rows[2].second = 45.5;  // exam marked, class score still to come
  attendance.rows[0].first = 58;
  attendance.rows[0].second = 60;
  book.sheets = {maths, rme, attendance};
  return book;
}

// Both parsed score sheets hold the same rows and the same row errors.
inline void ExpectSameSheet(const importer::ScoreSheet& got, const importer::ScoreSheet& want,
                            std::string_view label) {
  ASSERT_EQ(got.rows.size(), want.rows.size()) << label;
  for (std::size_t i = 0; i < want.rows.size(); ++i) {
    const auto& g = got.rows[i];
    const auto& w = want.rows[i];
    EXPECT_EQ(g.StudentID, w.StudentID) << label << " row " << i;
    EXPECT_EQ(g.StudentName, w.StudentName) << label << " row " << i;
    EXPECT_EQ(g.ClassScore, w.ClassScore) << label << " " << w.StudentID;
    EXPECT_EQ(g.ExamScore, w.ExamScore) << label << " " << w.StudentID;
  }
  ASSERT_EQ(got.errors.size(), want.errors.size()) << label;
  for (std::size_t i = 0; i < want.errors.size(); ++i) {
    EXPECT_EQ(got.errors[i].Text(), want.errors[i].Text()) << label;
  }
}

inline void ExpectSameSheet(const importer::AttendanceSheet& got, const importer::AttendanceSheet& want,
                            std::string_view label) {
  ASSERT_EQ(got.rows.size(), want.rows.size()) << label;
  for (std::size_t i = 0; i < want.rows.size(); ++i) {
    EXPECT_EQ(got.rows[i].StudentID, want.rows[i].StudentID) << label << " row " << i;
    EXPECT_EQ(got.rows[i].DaysPresent, want.rows[i].DaysPresent) << label << " " << want.rows[i].StudentID;
    EXPECT_EQ(got.rows[i].TotalSchoolDays, want.rows[i].TotalSchoolDays)
        << label << " " << want.rows[i].StudentID;
  }
  ASSERT_EQ(got.errors.size(), want.errors.size()) << label;
  for (std::size_t i = 0; i < want.errors.size(); ++i) {
    EXPECT_EQ(got.errors[i].Text(), want.errors[i].Text()) << label;
  }
}

// The sheet read through ToCsv and Parse next to the same sheet written as CSV by hand.
inline void ExpectParsesLike(const Sheet& sheet, std::string_view hand_csv, std::string_view label) {
  auto got = importer::Parse(ToCsv(sheet), kClassMax, kExamMax);
  auto want = importer::Parse(hand_csv, kClassMax, kExamMax);
  ASSERT_TRUE(want) << label << ": the hand-written CSV: " << want.error().message();
  ASSERT_TRUE(got) << label << ": " << got.error().message() << "\n" << ToCsv(sheet);
  ExpectSameSheet(*got, *want, label);
}

inline void ExpectAttendanceParsesLike(const Sheet& sheet, std::string_view hand_csv,
                                       std::string_view label) {
  auto got = importer::ParseAttendance(ToCsv(sheet));
  auto want = importer::ParseAttendance(hand_csv);
  ASSERT_TRUE(want) << label << ": the hand-written CSV: " << want.error().message();
  ASSERT_TRUE(got) << label << ": " << got.error().message() << "\n" << ToCsv(sheet);
  ExpectSameSheet(*got, *want, label);
}

}  // namespace ruro::workbook::testutil
