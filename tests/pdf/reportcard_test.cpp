/*
 * Renders report cards from fixture data and reads the finished PDF back as page counts, text,
 * word boxes and image counts, so the checks cover what a reader would see, not how the drawing
 * was done. Most tests start from Card(), change the fields under test, pass the input through
 * Render and match the text of the result. Tests of whole classes call RenderReportCards and rely
 * on the pages coming in the order of the cards. Positions are in points, so limits given in
 * millimetres are multiplied by kPointsPerMm.
 */
#include "pdf/reportcard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/gofmt.hpp"
#include "layout_fixture.hpp"
#include "models/models.hpp"
#include "platform/paths.hpp"

namespace ruro::pdf {
namespace {

using testing::Card;
using testing::Info;
using testing::InOrder;
using testing::JHSSubjects;
using testing::kPointsPerMm;
using testing::Matches;
using testing::Pages;
using testing::Text;
using testing::Words;

// Renders one card and records a test failure if that goes wrong. A helper that returns a value
// cannot use the ASSERT macros, so a failed render comes back as an empty string and the calling
// test runs on with it.
std::string Render(const ReportCardInput& in) {
  auto pdf = RenderReportCard(in);
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().message());
  return pdf ? *pdf : std::string();
}

// Rebuilds the legend lines a card should print from its own settings, so the expected text
// follows a change to the default bands. Stanine lines are built from cumulative percentages, the
// others from score ranges.
std::vector<std::string> LegendLines(const models::Settings& s) {
  std::vector<std::string> lines;
  if (s.ActiveSystem == models::kStanine) {
    for (const auto& b : s.StanineBands) {
      lines.push_back("Top " + FormatReal(b.CumPercent) + "%: Grade " + std::to_string(b.Grade) + " - " +
                      b.Remark);
    }
    return lines;
  }
  // Only NaCCA has score bands of its own here; every other name, known or not, falls back to the
  // fixed bands.
  for (const auto& b : s.ActiveSystem == models::kNaCCA ? s.NaCCABands : s.FixedBands) {
    lines.push_back(FormatReal(b.MinScore) + "-" + FormatReal(b.MaxScore) + ": " + b.Grade + " - " +
                    b.Remark);
  }
  return lines;
}

// The quarter values fix the rounding of ties. 67.25 and 281.75 are exact in binary, so each lies
// midway between two one-decimal results and goes to the even digit: 67.2 and 281.8.
TEST(FmtNumTest, WholeNumbersWithoutDecimalsOthersWithOne) {
  static const struct {
    double value;
    const char* want;
  } kCases[] = {
      {45, "45"},     {45.5, "45.5"},    {67.25, "67.2"}, {70, "70"},          {0, "0"},
      {72.5, "72.5"}, {281.75, "281.8"}, {100, "100"},    {33.333333, "33.3"}, {1000, "1000"},
  };
  for (const auto& c : kCases) EXPECT_EQ(fmtNum(c.value), c.want) << c.value;
}

// The fault this guards: with a full heading, ten JHS subjects and two-line remarks
// the legend used to fall onto a second page, so every card took two pages.
TEST(ReportCardPageTest, EveryCardOfAClassFitsOnePageWithEveryTextPresent) {
  const auto settings = models::DefaultSettings();
  const std::vector<std::pair<std::string, std::vector<std::string>>> kLevels = {
      {"JHS", JHSSubjects()},
      {"Primary", *settings.SubjectsForLevel("Primary").Subjects},
      {"Kindergarten", *settings.SubjectsForLevel("Kindergarten").Subjects},
  };
  // Three grading systems times three levels, because both change the height of a card: the system
  // sets the legend, the level sets the subjects and the JHS extras.
  for (const char* system : {models::kCustomBands, models::kNaCCA, models::kStanine}) {
    std::vector<ReportCardInput> cards;
    for (const auto& [level, subjects] : kLevels) {
      cards.push_back(Card(subjects, level));
      cards.back().Settings.ActiveSystem = system;
      // A name made from the level ties each page to its card, so cards drawn in the wrong order
      // would fail the text check below.
      cards.back().Summary.Student.Name = "Learner of " + level;
    }
    auto pdf = RenderReportCards(cards);
    ASSERT_TRUE(pdf) << pdf.error().message();
    // Three pages for three cards means one page each. The loop below depends on it, as it takes
    // page n to be cards[n - 1].
    ASSERT_EQ(Pages(*pdf), 3) << system;
    EXPECT_EQ(Info(*pdf, "Page size"), "595.276 x 841.89 pts (A4)");

    for (int page = 1; page <= 3; ++page) {
      const auto& card = cards[page - 1];
      const std::string text = Text(*pdf, page);
      SCOPED_TRACE(std::string(system) + ", " + card.Class.Level);
      // The list runs down the page from heading to legend. The late words of the suggested
      // remarks, such as "discussions;" and "French.", are there to show that a remark is printed
      // to its end and not just begun.
      EXPECT_TRUE(InOrder(text, {"GHANA EDUCATION SERVICE",
                                 "Nana Agyeman Memorial School",
                                 "Knowledge is Light",
                                 "P.O. Box 45, Asante Mampong | 024 555 0199",
                                 "Terminal Report",
                                 "Learner:",
                                 "Learner of " + card.Class.Level,
                                 "Student ID:",
                                 "STU-0007",
                                 "Sex:",
                                 "Male",
                                 "Academic Year:",
                                 "2025/2026",
                                 "Class:",
                                 "Term:",
                                 "Term 1",
                                 "House/Section:",
                                 "Blue House",
                                 "Position:",
                                 "5 out of 38",
                                 "Subject",
                                 card.Summary.Subjects.front().Subject,
                                 card.Summary.Subjects.back().Subject,
                                 "TOTAL / AVERAGE",
                                 "Attendance & Disposition",
                                 "Attendance: 58 out of 62",
                                 "Conduct: Respectful",
                                 "Attitude: Hardworking",
                                 "Interest: Football",
                                 "This Term",
                                 "Previous Term",
                                 "Total Score",
                                 "Average Score",
                                 "Class Teacher's Remark:",
                                 "A good result this term.",
                                 "discussions;",
                                 "Headteacher's Remark:",
                                 "reach.",
                                 "French.",
                                 "Promotion Status: Promoted",
                                 "Class Teacher: Mrs. Ama Owusu",
                                 "Headteacher: Mr. Kwame Boateng",
                                 "School Stamp",
                                 std::string("Grade Interpretation (") + system + ")"}));
      for (const auto& line : LegendLines(card.Settings))
        EXPECT_NE(text.find(line), std::string::npos) << line;

      // Nothing reaches into the footer or past the page's edges.
      const auto words = Words(*pdf, page);
      // The footer has to be found before any other word can be judged against it, hence two
      // passes over the words. Zero stands for not found and is caught by the assertion after the
      // loop.
      double footerTop = 0;
      for (const auto& w : words) {
        if (w.text == "Generated") footerTop = w.yMin;
      }
      ASSERT_GT(footerTop, 0) << "footer missing";
      EXPECT_NEAR(footerTop, 279 * kPointsPerMm, 3);
      for (const auto& w : words) {
        EXPECT_LE(w.xMax, 210 * kPointsPerMm) << w.text;
        EXPECT_GE(w.xMin, 0) << w.text;
        // Words that start more than a point above the footer count as card content and must end
        // by 279 mm, with half a point allowed for rounding. The footer's own words start at that
        // height, so they are left out.
        if (w.yMin < footerTop - 1) {
          EXPECT_LE(w.yMax, 279 * kPointsPerMm + 0.5) << w.text;
        }
      }
    }
  }
}

// The drawn distance between two learner-detail rows, which are 6 mm apart at scale 1.
double DrawnScale(const std::string& pdf) {
  // At a scale of 0.9 the two rows lie 5.4 mm apart, and dividing by the unscaled 6 mm gives 0.9
  // back. The colons in the labels keep a learner's name or other text from being taken for a row.
  double learner = 0, sex = 0;
  for (const auto& w : Words(pdf, 1)) {
    if (w.text == "Learner:") learner = w.yMin;
    if (w.text == "Sex:") sex = w.yMin;
  }
  return (sex - learner) / (6 * kPointsPerMm);
}

// Adds electives one at a time to the JHS list, so the card grows past the point where shrinking
// is enough. Where that point lies is left open; the two flags only demand that both outcomes
// occur within the range.
TEST(ReportCardPageTest, ShrinksUpToFifteenPercentThenFlows) {
  bool shrunk = false, flowed = false;
  for (int extra = 0; extra <= 8; ++extra) {
    std::vector<std::string> subjects = JHSSubjects();
    for (int i = 1; i <= extra; ++i) subjects.push_back("Elective " + std::to_string(i));
    const std::string pdf = Render(Card(subjects));
    const double scale = DrawnScale(pdf);
    SCOPED_TRACE(subjects.size());
    if (Pages(pdf) == 1) {
      // A card on one page may go down to 0.85 of full size, with 0.005 allowed for rounding in
      // the positions read back. Even the card without electives has to be below full size here.
      EXPECT_GE(scale, 0.85 - 0.005);
      EXPECT_LT(scale, 1);
      shrunk = true;
      // Shrunk about the page's middle: the title stays centred.
      const auto title = Words(pdf, 1);
      double left = 0, right = 0;
      // Looks for the two title words side by side, since either could also occur alone. Writing i
      // + 1 < size() instead of i < size() - 1 keeps the unsigned count from wrapping round when a
      // page has no words.
      for (std::size_t i = 0; i + 1 < title.size(); ++i) {
        if (title[i].text == "Terminal" && title[i + 1].text == "Report") {
          left = title[i].xMin;
          right = title[i + 1].xMax;
        }
      }
      // 105 mm is half the 210 mm paper width. If the title is not found, both edges stay 0 and
      // this check fails.
      EXPECT_NEAR((left + right) / 2 / kPointsPerMm, 105, 1);
    } else {
      EXPECT_EQ(Pages(pdf), 2);
      // Once a second page is needed the card goes back to full size; it is not both shrunk and
      // split.
      EXPECT_NEAR(scale, 1, 0.005);
      flowed = true;
    }
  }
  EXPECT_TRUE(shrunk);
  EXPECT_TRUE(flowed);
}

TEST(ReportCardPageTest, SingleCardIsOnePortraitA4Page) {
  const std::string pdf = Render(Card());
  EXPECT_EQ(Pages(pdf), 1);
  EXPECT_EQ(Info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_TRUE(Matches(Text(pdf), R"(Generated by radaruv Ruro on \d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2})"));
}

TEST(ReportCardPageTest, CardTooTallToShrinkFlowsOntoASecondPageWithTheFooterLast) {
  // Twenty-five subjects and two remarks of six sentences each make the card too tall even at the
  // smallest scale.
  std::vector<std::string> subjects;
  for (int i = 1; i <= 25; ++i) subjects.push_back("Subject number " + std::to_string(i));
  ReportCardInput big = Card(subjects);
  std::string longRemark;
  for (int i = 0; i < 6; ++i)
    longRemark += "Kofi has shown steady progress in every area this term and should keep it up. ";
  big.Summary.Meta.ClassTeacherRemark = longRemark;
  big.Summary.Meta.HeadteacherRemark = longRemark;
  big.Settings.ActiveSystem = models::kNaCCA;

  const std::string pdf = Render(big);
  ASSERT_EQ(Pages(pdf), 2);
  // The footer closes the card, so it belongs on the last page only and must be missing from the
  // first.
  EXPECT_EQ(Text(pdf, 1).find("Generated by radaruv Ruro"), std::string::npos);
  EXPECT_NE(Text(pdf, 2).find("Generated by radaruv Ruro"), std::string::npos);
  const std::string all = Text(pdf);
  // The space after "Subject number 1 " matters: without it the search would also accept "Subject
  // number 10" and the rows up to 19.
  EXPECT_TRUE(InOrder(
      all, {"Subject number 1 ", "Subject number 25", "TOTAL / AVERAGE", "Attendance & Disposition",
            "Previous Term", "Class Teacher's Remark:", "Headteacher's Remark:", "Promotion Status: Promoted",
            "School Stamp", "Grade Interpretation (NaCCA Competency Levels)", "85-100: Highly Proficient",
            "Generated by radaruv Ruro"}));
  for (int page = 1; page <= 2; ++page) {
    for (const auto& w : Words(pdf, page)) EXPECT_LE(w.yMax, 297 * kPointsPerMm) << w.text;
  }

  // Each card of a class starts its own page, and the page break works again for a
  // card that follows one whose footer switched it off.
  ReportCardInput small = Card();
  small.Summary.Student.Name = "Ama Serwaa";
  auto cls = RenderReportCards({small, big, small});
  ASSERT_TRUE(cls) << cls.error().message();
  ASSERT_EQ(Pages(*cls), 4);
  // The large card takes pages 2 and 3, so its footer is missing from page 2 and the small cards
  // fill pages 1 and 4. The school name is missing from page 3 alone, because the heading is drawn
  // once for each card and not repeated on its second page.
  const std::vector<bool> footer = {true, false, true, true};
  for (int page = 1; page <= 4; ++page) {
    const std::string text = Text(*cls, page);
    EXPECT_EQ(text.find("Generated by radaruv Ruro") != std::string::npos, footer[page - 1]) << page;
    EXPECT_EQ(text.find("Ama Serwaa") != std::string::npos, page == 1 || page == 4) << page;
    EXPECT_EQ(text.find("Nana Agyeman Memorial School") != std::string::npos, page != 3) << page;
  }
}

// Every case uses the same JHS subjects, so only the level text decides the layout. The match is
// exact: "jhs" in small letters and "JHS " with a trailing space both get the plain card.
TEST(ReportCardLayoutTest, JHSAddsTheBECEColumnAggregateBoxAndRow) {
  static const struct {
    const char* level;
    bool jhs;
  } kCases[] = {{"JHS", true}, {"Primary", false}, {"Kindergarten", false}, {"jhs", false}, {"JHS ", false}};
  for (const auto& c : kCases) {
    ReportCardInput in = Card(JHSSubjects(), c.level);
    const std::string text = Text(Render(in));
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Matches(text, R"(Grade\s+Remark\s+BECE)"), c.jhs);
    EXPECT_EQ(Matches(text, R"(\n\s*Aggregate\s+14\s+0\s*\n)"), c.jhs);
    EXPECT_EQ(text.find("BECE-Style Aggregate") != std::string::npos, c.jhs);
    if (c.jhs) {
      EXPECT_TRUE(InOrder(text, {"Aggregate: 14", "Core Raw Score: 281.5", "Total Raw Score: 700 / 1000"}));
    } else {
      EXPECT_EQ(text.find("Aggregate"), std::string::npos);
      EXPECT_TRUE(Matches(text, R"(Grade\s+Remark\s*\n)"));
    }
  }
}

// The limit counts bytes, not letters. A remark of up to 22 bytes is printed whole; a longer one
// keeps at most 19 and gains three dots, which makes 22 again. A character that would be split at
// the cut is dropped whole, so the output stays valid UTF-8.
TEST(ReportCardLayoutTest, SubjectLineShowsNumbersAndCutsLongRemarks) {
  static const struct {
    const char* remark;
    const char* printed;
  } kCases[] = {
      {"Very good effort shown", "Very good effort shown"},                     // 22 bytes: whole
      {"Very good effort shown!", "Very good effort sh..."},                    // 23 bytes: 19 and "..."
      {"Needs to work hard\xC6\x90 every day", "Needs to work hard..."},        // Ɛ would straddle byte 19
      {"Needs to work har\xC3\xA9 every day", "Needs to work har\xC3\xA9..."},  // é ends at byte 19
  };
  for (const auto& c : kCases) {
    ReportCardInput in = Card();
    auto& line = in.Summary.Subjects[0];
    line.ClassScore = 27.25;
    line.ExamScore = 40;
    line.Total = 67.25;
    line.ClassAverage = 61.75;
    line.Position = 3;
    line.GroupSize = 41;
    // The two grades differ on purpose: 3 must appear before the remark and 6 after it in the BECE
    // column, so swapped columns would show.
    line.Grade = "3";
    line.FixedGrade = 6;
    line.Remark = c.remark;
    const std::string text = Text(Render(in));
    EXPECT_TRUE(Matches(text, std::string(R"(English Language\s+27\.2\s+40\s+67\.2\s+61\.8\s+3/41\s+3\s+)") +
                                  c.printed + R"(\s+6\s*\n)"))
        << c.remark;
  }
}

// Without a previous term the comparison column shows zeros, "0.0" for the scores and "0" for
// position and aggregate. With one, the scores follow the usual number format, so 640 has no
// decimal.
TEST(ReportCardLayoutTest, TotalsRowAndComparisonWithAndWithoutPreviousTerm) {
  ReportCardInput in = Card();
  in.Summary.TotalScore = 672.5;
  in.Summary.AverageScore = 67.25;
  const std::string first = Text(Render(in));
  EXPECT_TRUE(Matches(first, R"(TOTAL / AVERAGE\s+672\.5\s+Avg 67\.2\s+5/38\s+3 - Good)"));
  EXPECT_TRUE(Matches(first, R"(\n\s*Total Score\s+672\.5\s+0\.0\s*\n)"));
  EXPECT_TRUE(Matches(first, R"(\n\s*Average Score\s+67\.2\s+0\.0\s*\n)"));
  EXPECT_TRUE(Matches(first, R"(\n\s*Position\s+5\s+0\s*\n)"));
  EXPECT_TRUE(Matches(first, R"(\n\s*Aggregate\s+14\s+0\s*\n)"));

  in.Summary.PreviousTerm = models::PreviousTermSnapshot{"2024-2025 Term 3", 640, 64, 9, 20};
  const std::string later = Text(Render(in));
  EXPECT_TRUE(Matches(later, R"(\n\s*Total Score\s+672\.5\s+640\s*\n)"));
  EXPECT_TRUE(Matches(later, R"(\n\s*Average Score\s+67\.2\s+64\s*\n)"));
  EXPECT_TRUE(Matches(later, R"(\n\s*Position\s+5\s+9\s*\n)"));
  EXPECT_TRUE(Matches(later, R"(\n\s*Aggregate\s+14\s+20\s*\n)"));
}

// Covers typed text over a suggestion, a suggestion alone, and a status with neither, which prints
// as "-".
TEST(ReportCardLayoutTest, TypedRemarksAndStatusWinOverSuggestions) {
  static const struct {
    const char* typedClassTeacher;
    const char* typedHeadteacher;
    const char* typedStatus;
    const char* suggestedStatus;
    const char* classTeacher;
    const char* headteacher;
    const char* status;
  } kCases[] = {
      {"", "", "", "Promoted", "A good result this term.", "even better results",
       "Promotion Status: Promoted"},
      {"Kofi has improved in every subject.", "Well done, Kofi.", "Conditional Promotion", "Promoted",
       "Kofi has improved in every subject.", "Well done, Kofi.", "Promotion Status: Conditional Promotion"},
      {"", "", "", "", "A good result this term.", "even better results", "Promotion Status: -"},
      {"", "", "Repeated", "", "A good result this term.", "even better results",
       "Promotion Status: Repeated"},
  };
  for (const auto& c : kCases) {
    ReportCardInput in = Card();
    in.Summary.Meta.ClassTeacherRemark = c.typedClassTeacher;
    in.Summary.Meta.HeadteacherRemark = c.typedHeadteacher;
    in.Summary.Meta.PromotionStatus = c.typedStatus;
    in.SuggestedPromotionStatus = c.suggestedStatus;
    const std::string text = Text(Render(in));
    SCOPED_TRACE(c.status);
    // The line break after the status makes sure nothing follows it, so a suggestion added behind
    // a typed status would fail.
    EXPECT_TRUE(InOrder(text, {"Class Teacher's Remark:", c.classTeacher,
                               "Headteacher's Remark:", c.headteacher, std::string(c.status) + "\n"}));
    // The cases type both remarks or neither, so the class teacher's alone tells which it is. The
    // last words of the suggestions must then be gone, which shows they were replaced and not
    // added to.
    const bool typed = *c.typedClassTeacher != '\0';
    EXPECT_EQ(text.find("discussions;") == std::string::npos, typed);
    EXPECT_EQ(text.find("French.") == std::string::npos, typed);
  }
}

TEST(ReportCardLayoutTest, EmptyTextsGetTheirReplacements) {
  ReportCardInput in = Card();
  in.Settings.School = {};
  in.Class.ClassTeacherName = "";
  in.Summary.Student.Sex = "";
  in.Summary.Student.HouseSection = "";
  in.Summary.Meta.Conduct = "";
  in.Summary.Meta.Attitude = "";
  in.Summary.Meta.Interest = "";
  const std::string text = Text(Render(in));
  EXPECT_TRUE(Matches(text, R"(Sex:\s+-\s)"));
  EXPECT_TRUE(Matches(text, R"(House/Section:\s+-\s)"));
  // "Class Teacher " with a space is the signature label without a name; the colon appears only
  // when there is a name to follow it. The remark heading cannot match, as an apostrophe comes
  // after "Teacher" there.
  EXPECT_TRUE(InOrder(text, {"Your School Name", "Terminal Report", "Conduct: -", "Attitude: -",
                             "Interest: -", "Class Teacher ", "Headteacher ", "School Stamp"}));
  EXPECT_EQ(text.find("GHANA EDUCATION SERVICE"), std::string::npos);
  EXPECT_EQ(text.find(" | "), std::string::npos);
  EXPECT_EQ(text.find("Class Teacher:"), std::string::npos);
  EXPECT_EQ(text.find("Headteacher:"), std::string::npos);

  in.Settings.School.Phone = "030 222 1111";  // contact line without an address: no separator
  EXPECT_TRUE(Matches(Text(Render(in)), R"(\n\s*030 222 1111\s*\n)"));
}

// Texts longer than their boxes are drawn smaller (or on two lines), never cut and
// never over a neighbouring box's text or off the page.
TEST(ReportCardLayoutTest, LongTextsStayInsideTheirBoxes) {
  ReportCardInput in = Card();
  in.Settings.ActiveSystem = models::kNaCCA;
  in.Settings.School.Name = "Nana Agyeman Memorial Junior High School, Asante Mampong Municipal";
  in.Settings.School.LogoPath = "/no/such/logo.png";  // a chosen picture keeps its place free
  in.Settings.School.HeadteacherName = "Mr. Kwame Boateng-Asamoah Nkansah";
  in.Class.ClassTeacherName = "Mrs. Akosua Serwaa Owusu-Ansah Frimpong";
  in.Summary.Student.Name = "Akosua Serwaa Efua Boakye-Yiadom Frimpomaa";
  in.Summary.Student.HouseSection = "Yaa Asantewaa House (Day Section)";
  in.Summary.Meta.Conduct = "Very respectful, obedient and always helpful to teachers and classmates alike";
  in.Summary.OverallGrade = "Approaching Proficiency";
  in.Summary.OverallRemark = "Close to meeting expected competencies";
  in.Summary.Subjects[0].Subject = "Religious and Moral Education";
  for (auto& line : in.Summary.Subjects) line.Grade = "Approaching Proficiency";
  in.Summary.Subjects[1].Grade = "Highly Proficient";
  const std::string pdf = Render(in);
  ASSERT_EQ(Pages(pdf), 1);

  const auto words = Words(pdf, 1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& a = words[i];
    EXPECT_GE(a.xMin, 0) << a.text;
    EXPECT_LE(a.xMax, 210 * kPointsPerMm) << a.text;
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      const auto& b = words[j];
      // Two words collide only if their boxes share more than half a point both across and down.
      // Boxes that merely touch, or lines set close together, pass.
      const bool overlap = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > 0.5 &&
                           std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > 0.5;
      EXPECT_FALSE(overlap) << "\"" << a.text << "\" over \"" << b.text << "\"";
    }
  }
  const std::string text = Text(pdf);
  // These are pieces of the long texts, as a text may be split over two lines and a search for the
  // whole would then miss it. Most are endings, where a cut would show first.
  for (const char* whole : {"Junior High School, Asante Mampong Municipal", "Boakye-Yiadom Frimpomaa",
                            "Religious and Moral Education", "classmates alike", "Owusu-Ansah Frimpong",
                            "Boateng-Asamoah Nkansah", "Close to meeting expected competencies"}) {
    EXPECT_NE(text.find(whole), std::string::npos) << whole;
  }
}

TEST(ReportCardLegendTest, EachSystemListsItsBandsInColumnsThatFit) {
  auto fractional = models::DefaultSettings();
  fractional.FixedBands = {{0, 39.5, "F", "Fail"}, {39.5, 100, "P", "Pass"}};
  static const struct {
    const char* system;
    const char* title;
    std::vector<const char*> patterns;  // lines of the text as pdftotext lays them out
  } kCases[] = {
      // Nine short lines: three columns filled downwards, so a row reads across columns.
      {models::kCustomBands,
       "Grade Interpretation (Custom Score Bands)",
       {R"(0-39: 9 - Fail\s+50-54: 6 - Credit\s+65-69: 3 - Good\s*\n)",
        R"(45-49: 7 - Pass\s+60-64: 4 - Credit\s+80-100: 1 - Excellent\s*\n)"}},
      {models::kStanine,
       "Grade Interpretation (WAEC Stanine)",
       {R"(Top 4%: Grade 1 - Excellent\s+Top 40%: Grade 4 - High Average\s+Top 89%: Grade 7 - Weak\s*\n)",
        R"(Top 23%: Grade 3 - Good\s+Top 77%: Grade 6 - Below Average\s+Top 100%: Grade 9 - Failed\s*\n)"}},
      // Lines of about 84 mm: two columns.
      {models::kNaCCA,
       "Grade Interpretation (NaCCA Competency Levels)",
       {R"(0-39: Beginning - Shows minimal understanding of expected competencies\s+)"
        R"(70-84: Proficient - Meets expected competencies confidently\s*\n)",
        R"(\n\s*55-69: Approaching Proficiency - Close to meeting expected competencies\s*\n)"}},
      // Any other name shows the score bands under the name as stored.
      {"Custom score bands",
       "Grade Interpretation (Custom score bands)",
       {R"(0-39: 9 - Fail\s+50-54: 6 - Credit)"}},
  };
  // Filling downwards puts the first, fourth and seventh of nine bands on one row, so the stanine
  // row starting with Grade 1 goes on with Grades 4 and 7. In the two NaCCA columns the 55-69 line
  // has nothing beside it.
  for (const auto& c : kCases) {
    ReportCardInput in = Card();
    in.Settings.ActiveSystem = c.system;
    const std::string text = Text(Render(in));
    SCOPED_TRACE(c.system);
    EXPECT_NE(text.find(c.title), std::string::npos);
    for (const char* pattern : c.patterns) EXPECT_TRUE(Matches(text, pattern));
  }

  ReportCardInput in = Card();
  in.Settings.FixedBands = fractional.FixedBands;
  std::string text = Text(Render(in));
  EXPECT_TRUE(Matches(text, R"(0-39.5: F - Fail\s+39.5-100: P - Pass\s*\n)"));
  // The default bands must be gone, which shows the legend is read from the card's settings and
  // not from a fixed list.
  EXPECT_EQ(text.find("9 - Fail"), std::string::npos);

  // One line wider than half the page puts every band on a line of its own.
  in.Settings.FixedBands[0].Remark =
      "Has not yet met the expected standard in this subject; needs close support at home and school";
  text = Text(Render(in));
  EXPECT_TRUE(Matches(text, R"(\n\s*0-39.5: F - Has not yet met .* school\s*\n\s*39.5-100: P - Pass\s*\n)"));
}

// Covers a file that is no picture, a file that does not exist and a folder that does not exist.
// The card must still render on one page with its text, only without images.
TEST(ReportCardPictureTest, UnusablePicturesAreSkippedSilently) {
  const std::string damaged = testing::WriteTemp("not a picture at all", "photo.jpg");
  ReportCardInput in = Card();
  in.Settings.School.LogoPath = damaged;
  in.Summary.Student.PhotoPath = testing::ScratchPath("deleted.jpg");
  in.Class.ClassTeacherSignaturePath = "/no/such/folder/sig.png";
  const std::string pdf = Render(in);
  EXPECT_EQ(Pages(pdf), 1);
  EXPECT_EQ(testing::ImageCount(pdf), 0);
  EXPECT_NE(Text(pdf).find("Kofi Mensah"), std::string::npos);
}

TEST(ReportCardPictureTest, SamplePicturesAppearOncePerPlace) {
  const std::filesystem::path dir = RURO_SAMPLES_DIR "/pictures";
  // The samples may not be present on every machine, so the test skips itself instead of failing
  // when the logo is not there.
  if (!std::filesystem::exists(dir / "logo.png")) GTEST_SKIP() << "no sample pictures at " << dir;
  const auto picture = [&](const char* name) { return platform::ToUtf8(dir / name); };
  ReportCardInput in = Card();
  in.Settings.School.LogoPath = picture("logo.png");
  in.Summary.Student.PhotoPath = picture("photo_01.jpg");
  in.Class.ClassTeacherSignaturePath = picture("sig_classteacher.png");
  in.Settings.School.HeadteacherSignaturePath = picture("sig_headteacher.png");
  in.Settings.School.StampPath = picture("stamp.png");
  auto pdf = RenderReportCards({in, in});
  ASSERT_TRUE(pdf) << pdf.error().message();
  EXPECT_EQ(Pages(*pdf), 2);
  // Five places on each of two cards make ten; a picture used on both cards is counted on each.
  EXPECT_EQ(testing::ImageCount(*pdf), 10);

  // A photo deleted after it was chosen leaves its place empty.
  in.Summary.Student.PhotoPath = testing::ScratchPath("gone.jpg");
  EXPECT_EQ(testing::ImageCount(Render(in)), 4);
}

}  // namespace
}  // namespace ruro::pdf
