// Nothing a document draws may reach into the 5 mm strip along the paper's edges
// that printers cannot print: every word read back with its box, and every ink
// pixel of every page rendered, lies inside the printable area.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "layout_fixture.hpp"
#include "models/models.hpp"
#include "pdf/orderofmerit.hpp"
#include "pdf/reportcard.hpp"
#include "pdf_readback.hpp"
#include "test_pictures.hpp"

namespace ruro::pdf {
namespace {

using readback::kPtPerMm;
using readback::ReadBack;

constexpr double kPrintEdge = 5;  // mm of every edge that printers leave blank
constexpr int kDpi = 72;          // one pixel per point
// A pixel lighter than this on every channel counts as blank paper.
constexpr int kInk = 250;

struct PageImage {
  int width = 0, height = 0;
  std::string pixels;  // RGB, row by row
};

PageImage RenderPage(const ReadBack& doc, int page, const readback::TempDir& dir) {
  const std::string base = dir.File("page" + std::to_string(page));
  readback::Run("pdftoppm -r " + std::to_string(kDpi) + " -f " + std::to_string(page) + " -l " +
                std::to_string(page) + " -singlefile " + doc.file() + " " + base);
  PageImage image;
  const std::string ppm = readback::ReadBytes(base + ".ppm");
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  if (magic != "P6" || !in) return {};
  image.pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) return {};
  return image;
}

// Every word and every inked pixel in the strip along the edges, one line each;
// empty when the document keeps inside the printable area.
std::vector<std::string> OutsidePrintableArea(const std::string& pdf) {
  std::vector<std::string> found;
  const ReadBack doc(pdf);
  const readback::TempDir dir;
  const int pages = doc.Pages();
  if (pages < 1) return {"the document could not be read"};

  std::vector<PageImage> images;
  for (int page = 1; page <= pages; ++page) {
    images.push_back(RenderPage(doc, page, dir));
    if (images.back().pixels.empty()) found.push_back("page " + std::to_string(page) + " did not render");
  }

  for (const auto& w : doc.Words()) {
    const PageImage& image = images[static_cast<std::size_t>(w.page - 1)];
    const double paperW = image.width * 25.4 / kDpi, paperH = image.height * 25.4 / kDpi;
    if (w.x0 < kPrintEdge || w.y0 < kPrintEdge || w.x1 > paperW - kPrintEdge || w.y1 > paperH - kPrintEdge) {
      std::ostringstream line;
      line << "page " << w.page << ": word \"" << w.text << "\" at " << w.x0 << "," << w.y0 << " - " << w.x1
           << "," << w.y1 << " mm";
      found.push_back(line.str());
    }
  }

  // Pixels wholly inside the strip; one report per page and edge is enough to see where.
  const int strip = static_cast<int>(kPrintEdge * kPtPerMm * kDpi / 72);
  for (std::size_t p = 0; p < images.size(); ++p) {
    const PageImage& image = images[p];
    bool seen[4] = {};  // left, right, top, bottom
    static const char* const kEdges[] = {"left", "right", "top", "bottom"};
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int edge = x < strip                   ? 0
                         : x >= image.width - strip  ? 1
                         : y < strip                 ? 2
                         : y >= image.height - strip ? 3
                                                     : -1;
        if (edge < 0 || seen[edge]) continue;
        const auto* px = reinterpret_cast<const unsigned char*>(
            &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3]);
        if (px[0] >= kInk && px[1] >= kInk && px[2] >= kInk) continue;
        seen[edge] = true;
        std::ostringstream line;
        line << "page " << p + 1 << ": ink in the " << kEdges[edge] << " strip at " << x * 25.4 / kDpi << ","
             << y * 25.4 / kDpi << " mm";
        found.push_back(line.str());
      }
    }
  }
  return found;
}

::testing::AssertionResult InsidePrintableArea(const std::string& pdf) {
  const auto outside = OutsidePrintableArea(pdf);
  if (outside.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& line : outside) failure << line << "\n";
  return failure;
}

// Pictures of strong colours in every place a card has one, so any of them drawn
// into the strip shows as ink.
struct Pictures {
  readback::TempDir dir;
  std::string logo = dir.File("logo.png"), photo = dir.File("photo.jpg"), teacher = dir.File("teacher.png"),
              head = dir.File("head.png"), stamp = dir.File("stamp.gif");
  Pictures() {
    testpics::WritePng(logo, testpics::PngKind::kRgb, 60, 60, {200, 0, 0}, {0, 0, 200});
    testpics::WriteJpeg(photo, testpics::JpegKind::kBaseline, 90, 120, {0, 120, 0}, {90, 60, 30});
    testpics::WritePng(teacher, testpics::PngKind::kRgba, 120, 66, {0, 0, 0}, {0, 0, 120, 0});
    testpics::WritePng(head, testpics::PngKind::kPaletteTrns, 120, 66, {0, 0, 90}, {255, 255, 255, 0});
    testpics::WriteGif(stamp, 120, 66, {150, 0, 150}, {0, 150, 150});
  }
};

// A card with every box filled: pictures in every place, a school name and remarks
// far longer than their room, a word too long for a line, a previous term to compare.
ReportCardInput FullCard(const Pictures& pics, const std::vector<std::string>& subjects,
                         const std::string& level, bool long_remarks) {
  ReportCardInput in = testing::Card(subjects, level);
  auto& school = in.Settings.School;
  school.Name = "The Nana Agyeman Memorial Junior High and Senior High School of Asante Mampong";
  school.Motto = "Knowledge is Light, Discipline is Strength and Service is the Crown of Learning";
  school.Address = "P.O. Box 45, Opposite the District Assembly Hall, Asante Mampong, Ashanti Region";
  school.LogoPath = pics.logo;
  school.HeadteacherSignaturePath = pics.head;
  school.StampPath = pics.stamp;
  school.HeadteacherName = "Mr. Kwame Boateng-Asamoah Owusu-Ansah";
  in.Class.ClassTeacherSignaturePath = pics.teacher;
  in.Class.ClassTeacherName = "Mrs. Ama Owusu-Bempah Kyeremateng";
  auto& s = in.Summary;
  s.Student.Name = "Nana Akosua Serwaa Agyeman-Prempeh Boakye-Danquah";
  s.Student.HouseSection = "Aggrey House (Blue), Day Section";
  s.Student.PhotoPath = pics.photo;
  for (auto& line : s.Subjects) line.Remark = "Excellent work throughout the whole term";
  s.PreviousTerm = models::PreviousTermSnapshot{"2024-2025 Term 3", 612.5, 61.3, 7, 18};
  s.Meta.PromotionStatus = "Promoted to JHS 3 on trial; to be reviewed at the end of the first term";
  if (!long_remarks) return in;
  s.Meta.ClassTeacherRemark =
      "Akosua has worked steadily this term and reads fluently; she takes part in class discussions, "
      "helps her classmates and keeps her exercise books neat. She should revise mathematics at home "
      "every evening and read more storybooks during the holidays. "
      "https://www.example.edu.gh/learners/akosua-serwaa-agyeman-prempeh/term-reports/2025-2026/term-1";
  s.Meta.HeadteacherRemark = std::string(6, ' ') + in.SuggestedHeadteacherRemark + " " +
                             in.SuggestedClassTeacherRemark + " " + in.SuggestedHeadteacherRemark;
  return in;
}

std::vector<std::string> Subjects(int n) {
  std::vector<std::string> subjects = testing::JHSSubjects();
  while (subjects.size() < static_cast<std::size_t>(n)) {
    subjects.push_back("Elective Subject " + std::to_string(subjects.size() + 1));
  }
  subjects.resize(static_cast<std::size_t>(n));
  return subjects;
}

TEST(PrintableAreaTest, ReportCardWithEveryBoxStaysInside) {
  const Pictures pics;
  static const struct {
    const char* name;
    int subjects;
    const char* level;
    bool long_remarks;
    int pages;
  } kCases[] = {
      {"JHS card at full size", 5, "JHS", false, 1},
      {"JHS card shrunk to fit", 10, "JHS", true, 1},
      {"plain card shrunk to fit", 11, "Primary", true, 1},
      {"card flowing onto a second page", 24, "JHS", true, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto pdf = RenderReportCard(FullCard(pics, Subjects(c.subjects), c.level, c.long_remarks));
    ASSERT_TRUE(pdf) << pdf.error().message();
    const ReadBack doc(*pdf);
    EXPECT_EQ(doc.Pages(), c.pages);
    // Every place shows its picture, so each is checked against the edges too.
    const auto images = doc.Images();
    EXPECT_EQ(std::count_if(images.begin(), images.end(),
                            [](const readback::ImageRow& r) { return r.type == "image"; }),
              5);
    EXPECT_TRUE(InsidePrintableArea(*pdf));
  }
}

models::StudentSummary MeritLearner(int i, const std::vector<std::string>& subjects) {
  models::StudentSummary s;
  s.Student.ID = "STU-" + std::to_string(1000 + i);
  s.Student.Name = "Learner " + std::to_string(i) + " Nana Akosua Serwaa Agyeman-Prempeh Boakye-Danquah";
  s.Position = i;
  for (std::size_t k = 0; k < subjects.size(); ++k) {
    models::SubjectResult r;
    r.Subject = subjects[k];
    r.Total = 99.5 - static_cast<double>(i + k) / 2;
    s.TotalScore += r.Total;
    s.Subjects.push_back(r);
  }
  return s;
}

Result<std::string> OrderOfMerit(const std::vector<std::string>& subjects, int learners) {
  models::SchoolInfo school;
  school.Name = "The Nana Agyeman Memorial Junior High and Senior High School of Asante Mampong";
  models::Term term;
  term.Key = "2025-2026 Term 1";
  term.AcademicYear = "2025/2026";
  term.Label = "Term 1";
  std::vector<models::StudentSummary> summaries;
  for (int i = 1; i <= learners; ++i) summaries.push_back(MeritLearner(i, subjects));
  return RenderOrderOfMerit(school, term, "JHS 2 Gold (Science and Technology Stream)", subjects, summaries);
}

TEST(PrintableAreaTest, OrderOfMeritOfALargeClassWithLongSubjectNamesStaysInside) {
  std::vector<std::string> subjects;
  for (int i = 1; i <= 12; ++i) {
    subjects.push_back("Subject " + std::to_string(i) + " Integrated Science and Technology Studies");
  }
  auto pdf = OrderOfMerit(subjects, 60);
  ASSERT_TRUE(pdf) << pdf.error().message();
  const ReadBack doc(*pdf);
  EXPECT_EQ(doc.Pages(), 3);
  // The key line names every subject in full on the last page, over several lines.
  const std::string last = std::regex_replace(doc.Text(3, 3), std::regex(R"(\s+)"), " ");
  for (const auto& subject : subjects) EXPECT_NE(last.find(subject), std::string::npos) << subject;
  EXPECT_TRUE(InsidePrintableArea(*pdf));
}

// The check itself: a table wider than the paper (twenty subjects at their minimum
// width) is caught both as words and as ink.
TEST(PrintableAreaTest, TableRunningOffThePaperIsCaught) {
  std::vector<std::string> subjects;
  for (int i = 1; i <= 20; ++i) subjects.push_back("Subj " + std::to_string(i));
  auto pdf = OrderOfMerit(subjects, 3);
  ASSERT_TRUE(pdf) << pdf.error().message();
  const auto outside = OutsidePrintableArea(*pdf);
  const auto has = [&](const std::string& needle) {
    return std::any_of(outside.begin(), outside.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
  };
  EXPECT_TRUE(has("word \"")) << ::testing::PrintToString(outside);
  EXPECT_TRUE(has("ink in the right strip")) << ::testing::PrintToString(outside);
  EXPECT_FALSE(has("left strip"));
  EXPECT_FALSE(has("top strip"));
}

}  // namespace
}  // namespace ruro::pdf
