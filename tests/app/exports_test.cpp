// The document exports: what they ask the save dialog, what they write, and that a
// cancel or a failure leaves nothing behind.
#include <fmt/core.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "base/base64.hpp"
#include "fixture.hpp"
#include "pdf/reportcard.hpp"
#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::app::testing {
namespace {

// Returns only the captured output and drops the exit status. Callers add 2>&1 where a tool's
// error message should show up in the text.
std::string Run(const std::string& command) {
  return test_platform::RunCommand(command).out;
}

std::string PdfInfo(const fs::path& file) {
  return Run("pdfinfo '" + test_platform::UnixPath(file) + "' 2>&1");
}
// The lone dash sends the text to standard output. The -layout option keeps table cells on one
// row, which the search for a subject's average depends on.
std::string PdfText(const fs::path& file) {
  return Run("pdftotext -layout '" + test_platform::UnixPath(file) + "' - 2>&1");
}

// Skips the six characters of "Pages:" and lets stoi pass over the padding. Without such a line,
// as for a file pdfinfo cannot read, the result is -1, which matches no expected count.
int Pages(const fs::path& file) {
  const std::string info = PdfInfo(file);
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The method, date and flag are the raw values from the archive's directory, while bytes holds the
// entry after decompression.
struct ZipEntry {
  std::string name;
  unsigned long method, dos_date, flag;
  std::string bytes;
};

// An archive that cannot be opened gives an empty list, so callers check the size before they
// index into it.
std::vector<ZipEntry> ReadZip(const fs::path& file) {
  std::vector<ZipEntry> entries;
  unzFile zip = unzOpen64(platform::ToUtf8(file).c_str());
  if (zip == nullptr) return entries;
  // Ends at the last entry, or at the first error, since both return something other than UNZ_OK.
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512];
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The string gets its full uncompressed size here because the read below fills it in place and
    // does not grow it.
    ZipEntry e{name, info.compression_method, info.dosDate, info.flag,
               std::string(info.uncompressed_size, '\0')};
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size()));
    unzCloseCurrentFile(zip);
    entries.push_back(std::move(e));
  }
  unzClose(zip);
  return entries;
}

// The call's arguments: the one given, or none for the exports of the whole school.
Json Args(const char* arg) {
  return arg == nullptr ? Json::array() : Json::array({arg});
}

// Binary mode matters on Windows, where text mode would alter line ends and shift the offsets
// inside a PDF. An existing file is overwritten, so the loops below can reuse one name.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::FILE* f = std::fopen(platform::ToUtf8(file).c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Gives each test a school with one listed class, JHS 1A, and three learners marked in two
// subjects in 2025/2026 Term 1. Tests that need other classes or terms add them on top.
class ExportsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The settings are read, changed and saved as a whole, so the fields not touched here go back
    // as they came.
    Json settings = Ok("GetSettings");
    settings["School"]["Name"] = "Asamankese Methodist JHS";
    settings["Classes"] = {{{"Name", "JHS 1A"}, {"Level", "JHS"}, {"ClassTeacherName", "Mr. Tetteh"}}};
    Ok("SaveSettings", Json::array({settings}));
    // Comes before the imports because they name no term of their own.
    UseTerm("2025/2026", "Term 1");
    Import(ScoreSheet({"S1,Ama Mensah,35,50", "S2,Kofi Boateng,30,41.5", "S3,Ɛfua Ɔwusu,20,30"}), "JHS 1A",
           "English Language");
    Import(ScoreSheet({"S1,Ama Mensah,30,40", "S2,Kofi Boateng,12,20", "S3,Ɛfua Ɔwusu,38,55"}), "JHS 1A",
           "Mathematics");
    fs::create_directories(Out());
  }

  // A folder apart from the rest of the temporary directory, so that listing it shows only what
  // the exports left there.
  fs::path Out() const { return tmp_.path() / "out"; }
};

TEST_F(ExportsTest, EachExportAsksItsDialogAndWritesItsDocument) {
  // A null arg marks an export of the whole school, which takes no argument. The checks after the
  // loop pick rows by position, so a new row belongs at the end.
  struct Case {
    const char* op;
    const char* arg;
    const char* title;
    const char* default_name;
    FileFilter filter;
  } cases[] = {
      {"GenerateReportCardPDF",
       "S1",
       "Save Report Card",
       "S1_Ama Mensah_20252026_Term 1.pdf",
       {"PDF Files (*.pdf)", "*.pdf"}},
      {"GenerateClassReportCardsPDF",
       "JHS 1A",
       "Save Class Report Cards",
       "JHS 1A Report Cards - 20252026 Term 1.pdf",
       {"PDF Files (*.pdf)", "*.pdf"}},
      {"GenerateClassReportCardsZip",
       "JHS 1A",
       "Save Report Cards",
       "JHS 1A Report Cards - 20252026 Term 1.zip",
       {"Zip Archive (*.zip)", "*.zip"}},
      {"GenerateOrderOfMeritPDF",
       "JHS 1A",
       "Save Order of Merit",
       "Order of Merit - JHS 1A - 20252026 Term 1.pdf",
       {"PDF Files (*.pdf)", "*.pdf"}},
      {"GenerateClassAnalysisPDF",
       "JHS 1A",
       "Save Analysis",
       "Analysis - JHS 1A - 20252026 Term 1.pdf",
       {"PDF Files (*.pdf)", "*.pdf"}},
      {"GenerateSchoolAnalysisPDF",
       nullptr,
       "Save Analysis",
       "Analysis - Whole school - 20252026 Term 1.pdf",
       {"PDF Files (*.pdf)", "*.pdf"}},
      {"GenerateAllClassesZip",
       nullptr,
       "Save All Classes",
       "All Classes - 20252026 Term 1.zip",
       {"Zip Archive (*.zip)", "*.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    const fs::path target = Out() / c.default_name;
    // The answer has to be set before the call, which asks for the path while it runs and returns
    // that same path.
    dialogs_.AnswerSave(target.string());
    EXPECT_EQ(Ok(c.op, Args(c.arg)), target.string());
    // The requests pile up over the loop, so the last one belongs to this call.
    const SaveFileRequest asked = dialogs_.SaveRequests().back();
    EXPECT_EQ(asked.title, c.title);
    EXPECT_EQ(asked.default_name, c.default_name);
    EXPECT_EQ(asked.filters, std::vector<FileFilter>{c.filter});
    EXPECT_TRUE(fs::exists(target));
  }
  // Seven exports must leave exactly seven files, and an extra one would be a leftover.
  EXPECT_EQ(FileNames(Out()).size(), std::size(cases)) << "no temporary file is left beside the documents";

  const fs::path card = Out() / cases[0].default_name;
  EXPECT_EQ(Pages(card), 1);
  EXPECT_NE(PdfText(card).find("Ama Mensah"), std::string::npos);

  const fs::path cards = Out() / cases[1].default_name;
  EXPECT_EQ(Pages(cards), 3) << "one page per learner";
  const std::string text = PdfText(cards);
  EXPECT_LT(text.find("Ama Mensah"), text.find("Kofi Boateng")) << "cards in learner-ID order";
  EXPECT_NE(text.find("Ɛfua Ɔwusu"), std::string::npos) << "Akan letters printed as written";

  const fs::path merit = Out() / cases[3].default_name;
  // The sizes are in points, 297 by 210 mm, and the width coming first is what shows the page is
  // landscape.
  EXPECT_NE(PdfInfo(merit).find("841.89 x 595.276"), std::string::npos) << "landscape A4";
  EXPECT_NE(PdfText(merit).find("ORDER OF MERIT"), std::string::npos);

  const fs::path analysis = Out() / cases[4].default_name;
  EXPECT_NE(PdfInfo(analysis).find("841.89 x 595.276"), std::string::npos) << "landscape A4";
  EXPECT_NE(PdfText(analysis).find("RESULTS ANALYSIS"), std::string::npos);

  const fs::path school = Out() / cases[5].default_name;
  EXPECT_NE(PdfInfo(school).find("841.89 x 595.276"), std::string::npos) << "landscape A4";
  // The printed title keeps the slash of the year, while the file name has lost it.
  EXPECT_NE(PdfText(school).find("Whole school - 2025/2026 Term 1"), std::string::npos);
}

TEST_F(ExportsTest, AnalysisPrintsTheClassAveragesTheCardsPrint) {
  const fs::path target = Out() / "analysis.pdf";
  dialogs_.AnswerSave(target.string());
  Ok("GenerateClassAnalysisPDF", Json::array({"JHS 1A"}));
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(ReadFile(target).rfind("%PDF-", 0), 0u);
  const std::string text = PdfText(target);
  // The expected averages come from a different call than the one that made the PDF, so the two
  // must agree.
  const Json card = Ok("GetReportCard", Json::array({"S1"}));
  ASSERT_EQ(card["Summary"]["Subjects"].size(), 2u);
  for (const Json& line : card["Summary"]["Subjects"]) {
    const std::string subject = line["Subject"];
    std::string average = pdf::fmtNum(line["ClassAverage"].get<double>());
    // Escapes the decimal point, which would otherwise match any character. An average printed as
    // 68.8 becomes 68\.8 in the pattern.
    if (const auto dot = average.find('.'); dot != std::string::npos) average.insert(dot, "\\");
    // The subject's row: its name, the learners with marks, then their average.
    EXPECT_TRUE(std::regex_search(text, std::regex(subject + R"(\s+3\s+)" + average + R"(\s)")))
        << subject << " " << average << " in:\n"
        << text;
  }
  EXPECT_NE(text.find("Learners: 3"), std::string::npos);
}

TEST_F(ExportsTest, ZipHoldsOneDeflatedCardPerLearnerWithoutTimes) {
  const fs::path target = Out() / "cards.zip";
  dialogs_.AnswerSave(target.string());
  Ok("GenerateClassReportCardsZip", Json::array({"JHS 1A"}));

  const auto entries = ReadZip(target);
  ASSERT_EQ(entries.size(), 3u);
  // The expected names are in learner-ID order, and the entries are compared with them by
  // position.
  const char* names[] = {"S1_Ama_Mensah.pdf", "S2_Kofi_Boateng.pdf", "S3_Ɛfua_Ɔwusu.pdf"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(entries[i].name, names[i]) << "spaces become underscores";
    EXPECT_EQ(entries[i].method, 8u) << "Deflate";
    EXPECT_EQ(entries[i].dos_date, 0u) << "no modification time";
    EXPECT_NE(entries[i].flag & 0x800, 0u) << "name flagged as UTF-8";
    EXPECT_EQ(entries[i].bytes.rfind("%PDF-", 0), 0u);
    const fs::path one = Out() / "one.pdf";
    // The page count comes from a command-line tool, so the entry must be a file on disk first.
    WriteBytes(one, entries[i].bytes);
    EXPECT_EQ(Pages(one), 1);
  }
}

// Every entry of the cross-reference table points at its own object, every page and
// page tree node below the root names its parent, and poppler reads the file without
// a complaint (it rebuilds a broken table, but says so).
::testing::AssertionResult WellFormedPdf(const fs::path& file) {
  const std::string pdf = ReadFile(file);
  std::smatch m;
  // Anchored to the end of the file, so a startxref that is not the last thing there does not
  // count. The match refers into the searched text, which is why that text is a named string that
  // outlives it.
  if (!std::regex_search(pdf, m, std::regex(R"(startxref\s+(\d+)\s+%%EOF\s*$)"))) {
    return ::testing::AssertionFailure() << "no startxref at the end";
  }
  std::size_t at = std::stoul(m[1]);
  if (pdf.compare(at, 5, "xref\n") != 0) return ::testing::AssertionFailure() << "startxref misses the table";
  std::istringstream table(pdf.substr(at + 5));
  std::size_t first = 0, count = 0;
  // The heading gives the first object number and how many follow. "0 12", for example, covers
  // objects 0 to 11.
  table >> first >> count;
  // Reading the count stops just before the newline. Without this step each 20-byte read below
  // would start one byte early.
  table.ignore(1);
  std::size_t root_tree = 0;
  std::vector<std::size_t> orphans;
  for (std::size_t n = first; n < first + count; ++n) {
    // An entry is 20 bytes: ten digits of offset, a space, five digits of generation, a space, the
    // kind and a two-byte line end. That puts the kind at index 17, and the 21st byte keeps the
    // text terminated.
    char entry[21] = {};
    table.read(entry, 20);
    // Free entries, such as the customary one for object 0, have no object to look at.
    if (entry[17] != 'n') continue;
    const std::string head = fmt::format("{} 0 obj", n);
    const std::size_t offset = std::stoul(std::string(entry, 10));
    if (pdf.compare(offset, head.size(), head) != 0) {
      return ::testing::AssertionFailure() << "object " << n << " is not where the table says";
    }
    // Cuts at whichever comes first, the stream or the end of the object, so compressed data is
    // not searched for the names below.
    const std::string dictionary =
        pdf.substr(offset, std::min(pdf.find("stream", offset), pdf.find("endobj", offset)) - offset);
    if (dictionary.find("/Type /Catalog") != std::string::npos) {
      // The catalog tells which tree node is the root. If it names none, 0 stays and exempts no
      // page.
      root_tree = std::regex_search(dictionary, m, std::regex(R"(/Pages (\d+) 0 R)")) ? std::stoul(m[1]) : 0;
    }
    // "/Type /Page" is also the start of "/Type /Pages", so one search covers pages and tree nodes
    // alike.
    if (dictionary.find("/Type /Page") != std::string::npos &&
        dictionary.find("/Parent ") == std::string::npos) {
      orphans.push_back(n);
    }
  }
  // Done after the loop because the catalog may have a higher number than the pages. The root is
  // the one node allowed to have no parent.
  std::erase(orphans, root_tree);
  if (!orphans.empty()) {
    return ::testing::AssertionFailure()
           << "object " << orphans.front() << " is a page or page tree without a parent";
  }
  // The order of the redirections matters: errors go to the captured output first, then normal
  // output is thrown away. The other way round, both would be lost.
  const std::string complaints = Run("pdfinfo '" + test_platform::UnixPath(file) + "' 2>&1 >/dev/null");
  if (!complaints.empty()) return ::testing::AssertionFailure() << complaints;
  return ::testing::AssertionSuccess();
}

TEST_F(ExportsTest, ClassPdfIsOneWellFormedDocumentWithACardPerPageInOrder) {
  // A picture with transparency, so the cards hold images that refer to their masks, and
  // a name in letters Helvetica lacks, so a part may embed a font of its own.
  const std::string logo = (tmp_.path() / "logo.png").string();
  WriteBytes(logo,
             *base64::Decode("iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAFElEQVR4nGM4ISf3H4oZQJiBdAEAXo0"
                             "YOZxXxPEAAAAASUVORK5CYII="));
  Json settings = Ok("GetSettings");
  // Saved before the export so that the cards are drawn with the logo. The picture lies outside
  // the output folder.
  settings["School"]["LogoPath"] = logo;
  Ok("SaveSettings", Json::array({settings}));
  // JHS 1B is not among the classes in the settings, and its class PDF can be made all the same.
  Import(ScoreSheet({"B1,Learner One,30,40", "B2,Learner Two,30,41", "B3,Learner Three,30,42",
                     "B4,Learner Four,30,43", "B5,Learner Five Ɛkua Ɔdoom,30,44", "B6,Learner Six,30,45",
                     "B7,Learner Seven,30,46", "B8,Learner Eight,30,47"}),
         "JHS 1B", "Mathematics");
  const fs::path target = Out() / "class.pdf";
  dialogs_.AnswerSave(target.string());
  Ok("GenerateClassReportCardsPDF", Json::array({"JHS 1B"}));

  // Checks the file's structure as a whole, while the rest of the test looks at what each page
  // shows.
  EXPECT_TRUE(WellFormedPdf(target));
  static const char* const kNames[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
  const int pages = static_cast<int>(std::size(kNames));
  ASSERT_EQ(Pages(target), pages);
  for (int page = 1; page <= pages; ++page) {
    // The same number as first and last page extracts a single page. Run needs its namespace here
    // because inside a test body the plain name finds a member of the GoogleTest base class.
    const std::string text = testing::Run(
        fmt::format("pdftotext -layout -f {0} -l {0} '{1}' - 2>&1", page, test_platform::UnixPath(target)));
    // Each page is checked against all eight names, so a card that is missing, repeated or out of
    // place fails.
    for (int other = 1; other <= pages; ++other) {
      const bool here = text.find(std::string("Learner ") + kNames[other - 1] + " ") != std::string::npos;
      EXPECT_EQ(here, other == page) << "page " << page << ", learner " << other;
    }
    EXPECT_NE(text.find("Generated by radaruv Ruro"), std::string::npos) << page;
  }
  // The logo shows on every page, with its mask.
  const std::string images = testing::Run("pdfimages -list '" + test_platform::UnixPath(target) + "' 2>&1");
  for (int page = 1; page <= pages; ++page) {
    // A row of the listing begins with page, image number, type, width and height. The leading
    // newline ties the number to the page column, so it cannot match a figure further along a row.
    EXPECT_TRUE(
        std::regex_search(images, std::regex(fmt::format(R"(\n\s*{}\s+\d+\s+image\s+4\s+4\s)", page))))
        << page << "\n"
        << images;
    // A PDF keeps transparency in a separate image, listed as smask with the picture's own size.
    EXPECT_TRUE(
        std::regex_search(images, std::regex(fmt::format(R"(\n\s*{}\s+\d+\s+smask\s+4\s+4\s)", page))))
        << page << "\n"
        << images;
  }
}

TEST_F(ExportsTest, AllClassesZipHoldsTheClassPdfOfEveryClassWithMarks) {
  Json settings = Ok("GetSettings");
  // The list replaces the one from SetUp, but the marks of JHS 1A stay. A class gets into the
  // archive only if it is listed here and also has marks.
  settings["Classes"] = {{{"Name", "Basic 4"}, {"Level", "Primary"}},
                         {{"Name", "JHS 2"}, {"Level", "JHS"}},  // no marks this term
                         {{"Name", "JHS 1A"}, {"Level", "JHS"}, {"ClassTeacherName", "Mr. Tetteh"}}};
  Ok("SaveSettings", Json::array({settings}));
  Import(ScoreSheet({"P1,Esi Badu,30,45"}), "Basic 4", "Mathematics");
  Import(ScoreSheet({"X1,Yaw Darko,30,45"}), "JHS 3", "Mathematics");  // marks, but not a class any more
  const fs::path target = Out() / "all.zip";
  dialogs_.AnswerSave(target.string());
  EXPECT_EQ(Ok("GenerateAllClassesZip", Json::array()), target.string());

  const auto entries = ReadZip(target);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Basic 4 Report Cards - 20252026 Term 1.pdf",
                                             "JHS 1A Report Cards - 20252026 Term 1.pdf"}))
      << "the settings' order, named as the class PDF is";
  // Must stop the test on a wrong count, because the loop uses the entry's index to pick from the
  // two rows of kWant.
  ASSERT_EQ(entries.size(), 2u);
  // The rows follow the order of the entries. The absent names show that no card strays into
  // another class's PDF, and that the aggregate is printed for the JHS class but not for the
  // Primary one.
  static const struct {
    int pages;
    std::vector<const char*> shown, absent;
  } kWant[] = {
      {1, {"Esi Badu", "Basic 4"}, {"Ama Mensah", "Yaw Darko", "BECE-Style Aggregate"}},
      {3, {"Ama Mensah", "Kofi Boateng", "Mr. Tetteh", "BECE-Style Aggregate"}, {"Esi Badu", "Yaw Darko"}},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(entries[i].method, 8u) << "Deflate";
    EXPECT_NE(entries[i].flag & 0x800, 0u) << "name flagged as UTF-8";
    const fs::path one = Out() / "one.pdf";
    WriteBytes(one, entries[i].bytes);
    EXPECT_EQ(Pages(one), kWant[i].pages) << "one card per learner";
    const std::string text = PdfText(one);
    for (const char* shown : kWant[i].shown) EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const char* absent : kWant[i].absent) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST_F(ExportsTest, AllClassesZipIsRefusedWithoutAClassWithMarks) {
  Json settings = Ok("GetSettings");
  // Leaves only a class without marks. The marks of JHS 1A still exist, but the class is no longer
  // listed and so does not count.
  settings["Classes"] = {{{"Name", "JHS 2"}, {"Level", "JHS"}}};
  Ok("SaveSettings", Json::array({settings}));
  EXPECT_EQ(Err("GenerateAllClassesZip", Json::array()),
            "no scores recorded for any class in 2025/2026 Term 1 yet");
  // An empty class list gets the same refusal as a list of classes without marks.
  settings["Classes"] = Json::array();
  Ok("SaveSettings", Json::array({settings}));
  EXPECT_EQ(Err("GenerateAllClassesZip", Json::array()),
            "no scores recorded for any class in 2025/2026 Term 1 yet");
  // Both refusals came before the user would have been asked for a path, which is also why no
  // answer was set up.
  EXPECT_EQ(dialogs_.SaveRequestCount(), 0u);
  EXPECT_TRUE(FileNames(Out()).empty());
}

TEST_F(ExportsTest, SchoolAnalysisIsRefusedInATermWithoutMarks) {
  Ok("CreateTerm", Json::array({{{"AcademicYear", "2025/2026"}, {"Label", "Term 2"}}}));
  // Term 1 still has its marks, so the refusal shows that the export looks at the current term
  // alone.
  Ok("SetCurrentTerm", Json::array({"2025/2026 Term 2"}));
  EXPECT_EQ(Err("GenerateSchoolAnalysisPDF", Json::array()),
            "no scores recorded for any class in 2025/2026 Term 2 yet");
  EXPECT_EQ(dialogs_.SaveRequestCount(), 0u);
}

TEST_F(ExportsTest, CancelWritesNothing) {
  static const std::pair<const char*, const char*> kCalls[] = {
      {"GenerateReportCardPDF", "S1"},           {"GenerateClassReportCardsPDF", "JHS 1A"},
      {"GenerateClassReportCardsZip", "JHS 1A"}, {"GenerateOrderOfMeritPDF", "JHS 1A"},
      {"GenerateClassAnalysisPDF", "JHS 1A"},    {"GenerateSchoolAnalysisPDF", nullptr},
      {"GenerateAllClassesZip", nullptr},
  };
  for (const auto& [op, arg] : kCalls) {
    // An empty path stands for a cancelled dialog. The call then succeeds with an empty string, so
    // a cancel is not reported as an error.
    dialogs_.AnswerSave(std::string());
    EXPECT_EQ(Ok(op, Args(arg)), "") << op;
  }
  // One request per call proves that each export got as far as its dialog, and was not stopped
  // earlier for another reason.
  EXPECT_EQ(dialogs_.SaveRequestCount(), std::size(kCalls));
  EXPECT_TRUE(FileNames(Out()).empty());
}

TEST_F(ExportsTest, RefusalsComeBeforeAnyDialog) {
  Import(ScoreSheet({"S9,Yaw Darko,20,20"}), "JHS 1B", "Mathematics");
  Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S9"}}}));
  // Changes the row directly in the database, so S9 is now in JHS 1A while the marks were imported
  // under JHS 1B. The card is then refused as having no scores.
  ExecSql("UPDATE students SET class = 'JHS 1A' WHERE id = 'S9'");  // moved after scoring
  // The rows cover an unknown learner, a learner without usable marks and a class without marks.
  // Each row has an argument, so the loop needs no null case.
  struct Case {
    const char* op;
    const char* arg;
    const char* message;
  } cases[] = {
      {"GenerateReportCardPDF", "nobody", "no such student \"nobody\""},
      {"GenerateReportCardPDF", "S9", "Yaw Darko has no scores recorded for 2025/2026 Term 1 yet"},
      {"GenerateClassReportCardsPDF", "JHS 3", "no scores recorded for JHS 3 in 2025/2026 Term 1 yet"},
      {"GenerateClassReportCardsZip", "JHS 3", "no scores recorded for JHS 3 in 2025/2026 Term 1 yet"},
      {"GenerateOrderOfMeritPDF", "JHS 3", "no scores recorded for JHS 3 in 2025/2026 Term 1 yet"},
      {"GenerateClassAnalysisPDF", "JHS 3", "no scores recorded for JHS 3 in 2025/2026 Term 1 yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(Err(c.op, Json::array({c.arg})), c.message) << c.op;
  EXPECT_EQ(dialogs_.SaveRequestCount(), 0u);
}

TEST_F(ExportsTest, FailedWriteLeavesTheTargetAsItWas) {
  // A folder stands where the file should go: the rename into place fails.
  const fs::path blocked = Out() / "blocked.pdf";
  // The inner folder is what the loop looks for afterwards to see that the blocked one was neither
  // removed nor emptied.
  fs::create_directories(blocked / "inside");
  // Only the start of the message is compared, because what follows the colon depends on the cause
  // of the failure. The zip exports fail at "finalize zip" here, the step that puts the finished
  // archive in place.
  struct Case {
    const char* op;
    const char* arg;
    const char* phrase;
  } cases[] = {
      {"GenerateReportCardPDF", "S1", "save report card: "},
      {"GenerateClassReportCardsPDF", "JHS 1A", "save report cards: "},
      {"GenerateClassReportCardsZip", "JHS 1A", "finalize zip: "},
      {"GenerateOrderOfMeritPDF", "JHS 1A", "save order of merit: "},
      {"GenerateClassAnalysisPDF", "JHS 1A", "save analysis: "},
      {"GenerateSchoolAnalysisPDF", nullptr, "save analysis: "},
      {"GenerateAllClassesZip", nullptr, "finalize zip: "},
  };
  for (const auto& c : cases) {
    dialogs_.AnswerSave(blocked.string());
    const std::string message = Err(c.op, Args(c.arg));
    EXPECT_EQ(message.rfind(c.phrase, 0), 0u) << message;
    EXPECT_TRUE(fs::is_directory(blocked / "inside")) << c.op;
  }
  // Seven failed exports have run by now, and the folder still holds nothing but the obstacle.
  EXPECT_EQ(FileNames(Out()), std::vector<std::string>{"blocked.pdf"}) << "no temporary file left";

  // A folder that does not exist: the file cannot even be started.
  dialogs_.AnswerSave((Out() / "missing" / "cards.zip").string());
  // The zip exports tell the two stages apart: "create zip file" when the archive cannot be
  // started, "finalize zip" when it cannot be put in place.
  EXPECT_EQ(Err("GenerateClassReportCardsZip", Json::array({"JHS 1A"})).rfind("create zip file: ", 0), 0u);
  dialogs_.AnswerSave((Out() / "missing" / "all.zip").string());
  EXPECT_EQ(Err("GenerateAllClassesZip", Json::array()).rfind("create zip file: ", 0), 0u);
  dialogs_.AnswerSave((Out() / "missing" / "card.pdf").string());
  // The report card uses the same phrase whether the folder is missing or the target is blocked.
  EXPECT_EQ(Err("GenerateReportCardPDF", Json::array({"S1"})).rfind("save report card: ", 0), 0u);
}

TEST_F(ExportsTest, ExistingFileIsReplacedWhole) {
  const fs::path target = Out() / "card.pdf";
  {
    // Written and closed before the export starts, so the old content is on disk and no open
    // handle stands in the way of replacing it.
    std::FILE* f = std::fopen(platform::ToUtf8(target).c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  dialogs_.AnswerSave(target.string());
  Ok("GenerateReportCardPDF", Json::array({"S2"}));
  // A readable one-page PDF with the learner's name shows that the new document took the place of
  // the old text.
  EXPECT_EQ(Pages(target), 1);
  EXPECT_NE(PdfText(target).find("Kofi Boateng"), std::string::npos);
}

TEST(SanitizeFilename, RemovesOnlyTheNineForbiddenCharacters) {
  // Nine forbidden characters stand between ten letters, so exactly the letters remain.
  EXPECT_EQ(sanitizeFilename(R"(a\b/c:d*e?f"g<h>i|j)"), "abcdefghij");
  // Spaces at either end and letters outside ASCII pass through unchanged.
  EXPECT_EQ(sanitizeFilename(" Ɛfua Ɔwusu.pdf "), " Ɛfua Ɔwusu.pdf ");
  // The slash and the colon go and the spaces stay, which is how the year becomes 20252026 in the
  // default names above. The underscores in the names inside the card archive must come from
  // another step.
  EXPECT_EQ(sanitizeFilename("2025/2026 Term: 1"), "20252026 Term 1");
  EXPECT_EQ(sanitizeFilename(""), "");
}

}  // namespace
}  // namespace ruro::app::testing
