// The results analysis read back through poppler: its heading, the subject table's
// figures, the key to cut grade names, the charts' captions, bars and values, which
// charts a class without history leaves out, and that everything stays on the page.
// Also the document layer's rectangles the charts are drawn with.
#include "pdf/analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "layout_fixture.hpp"
#include "pdf/document.hpp"
#include "pdf_readback.hpp"

namespace ruro::pdf {
namespace {

using analysis::ClassAnalysis;
using analysis::Count;
using analysis::Mover;
using analysis::SubjectFigures;
using readback::ReadBack;
using readback::Word;
using testing::InOrder;
using testing::Matches;

// Best grade first. Subject pairs these names with its counts by index, so the order here must
// match the order of the counts in the fixtures.
const std::vector<std::string> kNaCCA = {"Highly Proficient", "Proficient", "Approaching Proficiency",
                                         "Developing", "Beginning"};

// Builds one subject's figures. A nullopt average means that there is none to show, which the
// table prints as a dash.
SubjectFigures Subject(const std::string& name, std::int64_t learners, double average, double highest,
                       double lowest, const std::vector<std::int64_t>& grades, std::optional<double> girls,
                       std::optional<double> boys, std::optional<double> previous,
                       const std::vector<std::string>& labels = kNaCCA) {
  SubjectFigures s;
  s.Subject = name;
  s.Learners = learners;
  s.Average = average;
  s.Highest = highest;
  s.Lowest = lowest;
  for (std::size_t i = 0; i < grades.size(); ++i) {
    // Counts past the last label become "No grade". Integrated Science passes six counts against
    // five labels, so its sixth, 1, is the learner without a grade.
    s.Grades.push_back({i < labels.size() ? labels[i] : "No grade", grades[i]});
  }
  s.GirlsAverage = girls;
  s.BoysAverage = boys;
  s.PreviousAverage = previous;
  return s;
}

// Takes at most ten counts, lowest band first: the index into kLabels is not checked.
std::vector<Count> AverageBands(const std::vector<std::int64_t>& counts) {
  static const char* kLabels[] = {"0–9.9",   "10–19.9", "20–29.9", "30–39.9", "40–49.9",
                                  "50–59.9", "60–69.9", "70–79.9", "80–89.9", "90–100"};
  std::vector<Count> bands;
  for (std::size_t i = 0; i < counts.size(); ++i) bands.push_back({kLabels[i], counts[i]});
  return bands;
}

// The first field joins year and label, as in "2025/2026 Term 2"; the headings checked below
// contain the same text.
models::Term Term(const std::string& year, const std::string& label) {
  return {year + " " + label, year, label, "", "", false};
}

// A JHS class of 40 in its second term: four subjects (French without marks this
// term, one learner without a grade in science), NaCCA grades, girls and boys,
// aggregates, attendance and movers.
ClassAnalysis JHS() {
  ClassAnalysis a;
  a.Class = "JHS 2";
  a.Level = "JHS";
  a.Term = Term("2025/2026", "Term 2");
  a.PreviousTerm = Term("2025/2026", "Term 1");
  a.GradingSystem = "NaCCA Competency Levels";
  a.Learners = 40;
  // Girls and boys add up to the 40 learners, and the summary line prints all three numbers.
  a.Girls = 22;
  a.Boys = 18;
  a.Average = 58.4;
  a.PreviousAverage = 55.1;
  a.GirlsAverage = 60.2;
  a.BoysAverage = 56.2;
  // The grade counts add up to the subject's learners: 4+10+14+8+4 = 40 for English, 9+14+10+4+0+1
  // = 38 for science. Keep that when changing a row, so the fixture stays a class that could
  // exist.
  a.Subjects = {
      Subject("English Language", 40, 61.3, 88, 32.5, {4, 10, 14, 8, 4}, 63.2, 59, 58.7),
      Subject("Mathematics", 40, 54.5, 95, 20, {6, 7, 9, 10, 8}, 52.1, 57.4, 56),
      Subject("Integrated Science", 38, 72, 97.5, 41, {9, 14, 10, 4, 0, 1}, 74.1, std::nullopt, 70.5),
      Subject("French", 0, 0, 0, 0, {0, 0, 0, 0, 0}, std::nullopt, std::nullopt, 47.5),
  };
  // The averages, the aggregates and the attendance bands each add up to the 40 learners as well.
  a.Averages = AverageBands({0, 0, 1, 3, 7, 12, 9, 5, 3, 0});
  a.Aggregates = {{"Below 6", 1}, {"6–10", 5}, {"11–15", 12}, {"16–20", 14}, {"21–25", 8}};
  a.AttendanceRecorded = 40;
  a.AttendanceRate = 91.2;
  a.AttendanceBands = {{"Below 50%", 1}, {"50–74%", 2}, {"75–89%", 9}, {"90–100%", 28}};
  a.NewLearners = 2;
  // After the name come this term's average, last term's and the change: 60 - 48.5 = 11.5. The
  // final number is likewise the difference of the two before it, 19 - 4 = 15, and is negative for
  // a faller.
  a.Risers = {{"S07", "Kofi Mensah", 60, 48.5, 11.5, 4, 19, 15},
              {"S02", "Ama Serwaa", 70.5, 64, 6.5, 2, 6, 4}};
  a.Fallers = {{"S11", "Yaw Darko", 41, 52.5, -11.5, 33, 17, -16}};
  return a;
}

// A Primary class in its first term on file: no previous term, no attendance, no movers.
ClassAnalysis Primary() {
  ClassAnalysis a;
  a.Class = "Basic 4";
  a.Level = "Primary";
  a.Term = Term("2025/2026", "Term 1");
  a.GradingSystem = "NaCCA Competency Levels";
  a.Learners = 3;
  a.Average = 64.5;
  a.Subjects = {
      Subject("English Language", 3, 66, 80, 51, {0, 1, 1, 1, 0}, std::nullopt, std::nullopt, std::nullopt),
      Subject("Mathematics", 3, 63, 90, 45, {1, 0, 1, 1, 0}, std::nullopt, std::nullopt, std::nullopt),
  };
  // One learner in 50–59.9 and two in 60–69.9 make up the class of three.
  a.Averages = AverageBands({0, 0, 0, 0, 0, 1, 2, 0, 0, 0});
  // The bands are listed with zero counts rather than left out, so the chart's absence is tested
  // against a list that is not empty.
  a.AttendanceBands = {{"Below 50%", 0}, {"50–74%", 0}, {"75–89%", 0}, {"90–100%", 0}};
  return a;
}

models::SchoolInfo School() {
  models::SchoolInfo school;
  school.Name = "Nana Agyeman Memorial School";
  return school;
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns a
// string. After a failed render the caller gets an empty string.
std::string Render(const ClassAnalysis& a, const models::SchoolInfo& school = School()) {
  auto pdf = RenderClassAnalysis(school, a);
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().message());
  return pdf ? *pdf : std::string();
}

// Makes a text match literally inside a pattern: "Satisfact..." becomes "Satisfact\.\.\.", whose
// dots no longer stand for any character.
std::string RegexEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Compares words by their vertical centre, so that words of different heights on one line still
// count as level.
double Middle(const Word& w) {
  return (w.y0 + w.y1) / 2;
}

// The first word with this text on page at or below y.
std::optional<Word> FindBelow(const std::vector<Word>& words, const std::string& text, int page, double y) {
  for (const Word& w : words) {
    // y grows down the page. Callers pass the bottom of a caption to skip the same figure in the
    // table above it: 61.3 stands both in the English row and over its bar.
    if (w.text == text && w.page == page && w.y0 >= y) return w;
  }
  return std::nullopt;
}

// The words on the same line to the right of the phrase's last word, left to right;
// the phrase's words are consecutive on the page given (0: any) at or below y.
std::vector<std::string> RightOf(const std::vector<Word>& words, const std::string& phrase, int page = 0,
                                 double y = 0) {
  std::vector<std::string> parts;
  // Splits the phrase at single spaces. For "Below 50%" the first part ends at 5 and the second
  // starts at 6; the next search finds no space, so at becomes npos and the loop ends.
  for (std::size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
    next = phrase.find(' ', at);
    parts.push_back(phrase.substr(at, next == std::string::npos ? std::string::npos : next - at));
  }
  // Written as a sum because words.size() - parts.size() would wrap round to a huge number when
  // the page has fewer words than the phrase.
  for (std::size_t i = 0; i + parts.size() <= words.size(); ++i) {
    const Word& first = words[i];
    if ((page != 0 && first.page != page) || first.y0 < y) continue;
    bool match = true;
    for (std::size_t k = 0; k < parts.size() && match; ++k) match = words[i + k].text == parts[k];
    if (!match) continue;
    const Word& last = words[i + parts.size() - 1];
    std::vector<Word> right;
    for (const Word& w : words) {
      // Looks through all words, not just those after the phrase, since words on one line need not
      // follow one another in the list. Centres less than 1 mm apart count as one line.
      if (w.page == last.page && w.x0 > last.x1 && std::abs(Middle(w) - Middle(last)) < 1) right.push_back(w);
    }
    std::sort(right.begin(), right.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    std::vector<std::string> texts;
    for (const Word& w : right) texts.push_back(w.text);
    // The first match decides, so a phrase that occurs twice needs a page and y that rule out the
    // earlier one.
    return texts;
  }
  // The failure does not stop the test and the list comes back empty, so check it before calling
  // front().
  ADD_FAILURE() << "no phrase " << phrase;
  return {};
}

TEST(AnalysisDocumentTest, HeadingSummaryAndFooterOnLandscapePages) {
  ReadBack pdf(Render(JHS()));
  const int pages = pdf.Pages();
  EXPECT_TRUE(pages == 1 || pages == 2) << pages;
  // A4 landscape in points: 297 mm is 841.89 and 210 mm is 595.276.
  EXPECT_NE(readback::Run("pdfinfo " + pdf.file()).find("841.89 x 595.276"), std::string::npos);
  EXPECT_TRUE(
      InOrder(pdf.Text(1, 1), {"Nana Agyeman Memorial School", "RESULTS ANALYSIS", "JHS 2 - 2025/2026 Term 2",
                               "Learners: 40 (22 girls, 18 boys)", "Class average: 58.4 (last term: 55.1)",
                               "Attendance: 91.2%", "Grading: NaCCA Competency Levels", "Subject"}));
  EXPECT_EQ(pdf.Text(1, 1).find("Generated by radaruv Ruro"), std::string::npos)
      << "footer on the last page only";
  EXPECT_NE(pdf.Text(pages, pages).find("Generated by radaruv Ruro on"), std::string::npos);

  // Without girls, boys, last term or attendance the line says only what is known.
  const std::string primary = ReadBack(Render(Primary(), {})).Text(1, 1);
  // The school passed in has no name, and the heading falls back to "Your School Name".
  EXPECT_TRUE(InOrder(primary, {"Your School Name", "RESULTS ANALYSIS", "Basic 4 - 2025/2026 Term 1",
                                "Learners: 3", "Class average: 64.5", "Grading: NaCCA Competency Levels"}));
  for (const char* absent : {"girls", "last term:", "Attendance:"}) {
    EXPECT_EQ(primary.find(absent), std::string::npos) << absent;
  }
}

TEST(AnalysisDocumentTest, SubjectRowsGiveEachFigureOrADash) {
  const std::string text = ReadBack(Render(JHS())).Text(1, 1);
  EXPECT_TRUE(Matches(text, R"(Subject\s+Learners\s+Average\s+Last term\s+Highest\s+Lowest\s+Girls\s+Boys)"));
  EXPECT_TRUE(
      Matches(text, R"(Highly Pr\.\.\.\s+Proficient\s+Approachi\.\.\.\s+Developing\s+Beginning\s+No grade)"));
  // The figures follow the header: learners, average, last term, highest, lowest, girls, boys,
  // then six grade counts. English and mathematics list five grades but show 0 in the sixth
  // column, which science brings in with its "No grade". The \s*\n at the end makes a row with an
  // extra figure fail.
  static const char* kRows[] = {
      R"(English Language\s+40\s+61\.3\s+58\.7\s+88\s+32\.5\s+63\.2\s+59\s+4\s+10\s+14\s+8\s+4\s+0\s*\n)",
      R"(Mathematics\s+40\s+54\.5\s+56\s+95\s+20\s+52\.1\s+57\.4\s+6\s+7\s+9\s+10\s+8\s+0\s*\n)",
      // No boy has marks in science; one learner has no grade.
      R"(Integrated Science\s+38\s+72\s+70\.5\s+97\.5\s+41\s+74\.1\s+-\s+9\s+14\s+10\s+4\s+0\s+1\s*\n)",
      // Nobody has marks in French this term: only last term's average is known.
      R"(French\s+0\s+-\s+47\.5\s+-\s+-\s+-\s+-\s+-\s+-\s+-\s+-\s+-\s+-\s*\n)",
  };
  for (const char* row : kRows) EXPECT_TRUE(Matches(text, row));
  EXPECT_TRUE(InOrder(text, {"English Language", "Mathematics", "Integrated Science", "French"}));
  EXPECT_TRUE(Matches(
      text, R"(Key: Highly Pr\.\.\. = Highly Proficient;\s+Approachi\.\.\. = Approaching Proficiency)"));
}

TEST(AnalysisDocumentTest, GradeNamesOverTwelveBytesAreCutAndKeyed) {
  static const struct {
    const char* grade;
    const char* header;  // the grade's column header
    bool keyed;          // named in full under the table
  } kCases[] = {
      {"Proficient", "Proficient", false},
      {"Satisfactory", "Satisfactory", false},        // 12 bytes: whole
      {"Satisfactory!", "Satisfact...", true},        // 13 bytes: 9 and "..."
      {"Twi Kasa\xC6\x90 Twi", "Twi Kasa...", true},  // Ɛ would straddle byte 9: the cut stops before it
  };
  for (const auto& c : kCases) {
    ClassAnalysis a = Primary();
    // With one grade in every subject its column comes straight after Boys, which is where the
    // pattern below looks for it.
    for (auto& s : a.Subjects) s.Grades = {{c.grade, 3}};
    const std::string text = ReadBack(Render(a)).Text(1, 1);
    EXPECT_TRUE(Matches(text, std::string(R"(Boys\s+)") + RegexEscape(c.header))) << c.grade;
    // Compares both ways: a cut name must bring the key line, and a name shown whole must not.
    EXPECT_EQ(text.find("Key:") != std::string::npos, c.keyed) << c.grade;
    if (c.keyed) {
      EXPECT_NE(text.find(std::string(c.header) + " = "), std::string::npos) << c.grade;
    }
  }
}

TEST(AnalysisDocumentTest, ChartsAreVectorsWithCaptionsLegendsAndValues) {
  ReadBack pdf(Render(JHS()));
  EXPECT_TRUE(pdf.Images().empty()) << "charts are drawn, not pictures";
  const std::string all = pdf.Text();
  for (const char* caption :
       {"Subject averages", "This term", "Last term", "Grade spread by subject",
        "Learners by overall average", "Learners by aggregate", "Learners by attendance",
        "Risers and fallers", "Risers", "Fallers", "2 learners new this term"}) {
    EXPECT_NE(all.find(caption), std::string::npos) << caption;
  }
  const std::vector<Word> words = pdf.Words();
  // Each band's count stands at the end of its bar, on the band's line.
  static const struct {
    const char* band;
    const char* count;
  } kBands[] = {
      {"0–9.9", "0"}, {"50–59.9", "12"},  {"90–100", "0"}, {"Below 6", "1"},  {"16–20", "14"},
      {"21–25", "8"}, {"Below 50%", "1"}, {"75–89%", "9"}, {"90–100%", "28"},
  };
  // A band with no learners still gets its figure, hence the "0" expected for 0–9.9. Only the
  // nearest word to the right is compared; anything further along the line is ignored.
  for (const auto& b : kBands) {
    const auto right = RightOf(words, b.band);
    ASSERT_FALSE(right.empty()) << b.band;
    EXPECT_EQ(right.front(), b.count) << b.band;
  }
  EXPECT_TRUE(Matches(all, R"(Learner\s+Last term\s+This term\s+Change)"));
  // [\s\S]* runs across line ends, which a dot does not, so the pattern also fixes the order: the
  // heading, Kofi Mensah, then Ama Serwaa with the smaller rise.
  EXPECT_TRUE(Matches(
      all, R"(Risers[\s\S]*Kofi Mensah\s+48\.5\s+60\s+\+11\.5[\s\S]*Ama Serwaa\s+64\s+70\.5\s+\+6\.5)"));
  EXPECT_TRUE(Matches(all, R"(Fallers[\s\S]*Yaw Darko\s+52\.5\s+41\s+-11\.5)"));
  EXPECT_TRUE(InOrder(all, {"Highly Proficient", "Proficient", "Approaching Proficiency", "Developing",
                            "Beginning", "No grade"}))
      << "the grade legend names every grade in full";

  // The grade spread: each subject's counts, best grade first; empty grades draw nothing.
  const Word spread = pdf.Find("spread");
  // Science has the counts 9, 14, 10, 4, 0, 1: the 0 draws no figure, so five remain. French has
  // no marks at all and shows a single dash.
  static const struct {
    const char* subject;
    std::vector<std::string> counts;
  } kSpread[] = {
      {"English Language", {"4", "10", "14", "8", "4"}},
      {"Integrated Science", {"9", "14", "10", "4", "1"}},
      {"French", {"-"}},
  };
  for (const auto& s : kSpread)
    EXPECT_EQ(RightOf(words, s.subject, spread.page, spread.y1), s.counts) << s.subject;
}

TEST(AnalysisDocumentTest, AverageBarsStandAtTheirValuesThisTermBesideLast) {
  ReadBack pdf(Render(JHS()));
  const std::vector<Word> words = pdf.Words();
  const Word caption = pdf.Find("averages");
  ASSERT_EQ(caption.page, 1) << "a short table leaves room for the chart under it";
  // The value axis from its tick labels at the left edge.
  std::optional<Word> zero, hundred;
  for (const Word& w : words) {
    // Keeps words that end within 20 mm of the left edge of the page, which leaves out a 0 or 100
    // printed further right.
    if (w.page != 1 || w.y0 < caption.y1 || w.x1 > 20) continue;
    if (w.text == "0") zero = w;
    if (w.text == "100") hundred = w;
  }
  ASSERT_TRUE(zero && hundred);
  // Turns a value into its height on the page by a straight line through the two ticks. With 0 at
  // y 180 and 100 at y 130, 61.3 lies at 180 - 50 * 0.613 = 149.35.
  const auto yOf = [&](double v) { return Middle(*zero) + (Middle(*hundred) - Middle(*zero)) * v / 100; };
  pdf.Render();
  // Listed from left to right, this term (dark) before last term (light blue) within a subject.
  // French has only last term's bar. The order matters, because the loop requires every label to
  // start right of the one before.
  static const struct {
    const char* value;
    double at;
    readback::Rgb8 fill;  // the bar under the value
  } kBars[] = {
      {"61.3", 61.3, {27, 38, 54}},    {"58.7", 58.7, {150, 176, 240}}, {"54.5", 54.5, {27, 38, 54}},
      {"56", 56, {150, 176, 240}},     {"72", 72, {27, 38, 54}},        {"70.5", 70.5, {150, 176, 240}},
      {"47.5", 47.5, {150, 176, 240}},
  };
  double last_x = 0;
  for (const auto& b : kBars) {
    const auto label = FindBelow(words, b.value, 1, caption.y1);
    ASSERT_TRUE(label) << b.value;
    // Together with the next check this puts the label's lower edge between 2 mm above the top of
    // the bar and 0.3 mm below it.
    EXPECT_LT(label->y1, yOf(b.at) + 0.3) << b.value << " sits on its bar";
    EXPECT_GT(label->y1, yOf(b.at) - 2) << b.value;
    EXPECT_GT(label->x0, last_x) << b.value << " in subject order, this term first";
    last_x = label->x0;
    // Samples 2 mm below the top of the bar, under the middle of the label, so a bar that is too
    // short, shifted or in the other term's colour fails.
    const auto px = pdf.Pixel((label->x0 + label->x1) / 2, yOf(b.at) + 2);
    EXPECT_NEAR(px.r, b.fill.r, 8) << b.value;
    EXPECT_NEAR(px.g, b.fill.g, 8) << b.value;
    EXPECT_NEAR(px.b, b.fill.b, 8) << b.value;
  }
  // French has no marks this term: a dash where its bar would stand, left of last term's bar.
  const auto dash = FindBelow(words, "-", 1, caption.y1);
  ASSERT_TRUE(dash);
  EXPECT_LT(dash->x1, FindBelow(words, "47.5", 1, caption.y1)->x0);
  // The dash stands near the foot of the chart, lower than the top of a bar of 10 would be.
  EXPECT_GT(Middle(*dash), yOf(10));
}

TEST(AnalysisDocumentTest, AClassWithoutHistoryAttendanceOrMoversDrawsNoEmptyCharts) {
  ReadBack pdf(Render(Primary()));
  const std::string all = pdf.Text();
  for (const char* present :
       {"Subject averages", "This term", "Grade spread by subject", "Learners by overall average"}) {
    EXPECT_NE(all.find(present), std::string::npos) << present;
  }
  for (const char* absent : {"Learners by aggregate", "Learners by attendance", "Risers and fallers",
                             "Fallers", "new this term"}) {
    EXPECT_EQ(all.find(absent), std::string::npos) << absent;
  }
  // The table keeps its "Last term" column even when it holds only dashes, so the search for the
  // legend has to start after the table.
  const std::string charts = all.substr(all.find("Subject averages"));
  EXPECT_EQ(charts.find("Last term"), std::string::npos) << "no legend for a series that is not there";
  // The dashes are last term, girls and boys. Five grade counts follow, as nobody here is without
  // a grade.
  EXPECT_TRUE(Matches(all, R"(English Language\s+3\s+66\s+-\s+80\s+51\s+-\s+-\s+0\s+1\s+1\s+1\s+0)"));
}

// Twelve subjects with nine stanine grades and "No grade": the most a level lists.
ClassAnalysis Crowded() {
  ClassAnalysis a = JHS();
  const std::vector<std::string> stanine = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  a.GradingSystem = "WAEC Stanine";
  a.Subjects.clear();
  for (int i = 0; i < 12; ++i) {
    // Ten counts against nine stanine labels, so the tenth, 1, becomes "No grade". This term's
    // averages run from 40.5 to 73.5 and last term's from 38.5 to 77. They meet at 52.5 in the
    // fifth subject, so either bar of a pair can be the taller one.
    a.Subjects.push_back(Subject(
        i == 5 ? "Religious & Moral Education" : "Subject number " + std::to_string(i + 1), 40, 40.5 + 3 * i,
        99.5, 12.5, {1, 2, 4, 7, 12, 7, 4, 2, 0, 1}, 51.5, 48.5, 38.5 + 3.5 * i, stanine));
  }
  a.Risers.clear();
  a.Fallers.clear();
  // Five long names on each side, with changes that agree with their averages: 70 - 50 = 20 and 40
  // - 60 = -20.
  for (int i = 0; i < 5; ++i) {
    a.Risers.push_back(
        {"R" + std::to_string(i), "Abena Serwaa Owusu-Ansah " + std::to_string(i), 70, 50, 20, 1, 9, 8});
    a.Fallers.push_back(
        {"F" + std::to_string(i), "Kwame Nkrumah Asante " + std::to_string(i), 40, 60, -20, 30, 3, -27});
  }
  return a;
}

TEST(AnalysisDocumentTest, EverythingStaysOnThePageWithoutOverlapping) {
  // The empty analysis has no subjects, learners or terms, and must still give a page with words
  // on it.
  static const struct {
    const char* name;
    ClassAnalysis analysis;
  } kCases[] = {{"JHS", JHS()}, {"Primary", Primary()}, {"crowded", Crowded()}, {"empty", ClassAnalysis{}}};
  for (const auto& c : kCases) {
    ReadBack pdf(Render(c.analysis));
    EXPECT_LE(pdf.Pages(), 2) << c.name;
    const std::vector<Word> words = pdf.Words();
    ASSERT_FALSE(words.empty()) << c.name;
    for (const Word& w : words) {
      EXPECT_GE(w.x0, 5) << c.name << ": " << w.text;
      // The page is 297 by 210 mm, and no word may come closer than 5 mm to an edge.
      EXPECT_LE(w.x1, 297 - 5) << c.name << ": " << w.text;
      EXPECT_GE(w.y0, 5) << c.name << ": " << w.text;
      EXPECT_LE(w.y1, 210 - 5) << c.name << ": " << w.text;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        const Word &a = words[i], &b = words[j];
        // The shared width and height of the two boxes; a negative number is a gap. Both must pass
        // their limit to count as an overlap: boxes from 10 to 20 and from 19.9 to 30 share 0.1 mm
        // across and are let through.
        const double across = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        const double down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        EXPECT_FALSE(a.page == b.page && across > 0.2 && down > 0.5)
            << c.name << ": \"" << a.text << "\" overlaps \"" << b.text << "\" on page " << a.page;
      }
    }
  }
}

TEST(DocumentRectTest, FillsOrOutlinesWithoutMovingThePosition) {
  Document doc(Orientation::kPortrait);
  doc.AddPage();
  // Not a corner of any rectangle below, so a Rect that moved the position would show in the GetX
  // and GetY checks.
  doc.SetXY(40, 120);
  doc.SetFillColor({200, 30, 30});
  doc.Rect(20, 20, 30, 10, true, false);
  doc.SetDrawColor({30, 30, 200});
  doc.SetLineWidth(1);
  doc.Rect(20, 50, 30, 10, false, true);
  doc.Rect(20, 80, 30, 10, true, true);
  EXPECT_DOUBLE_EQ(doc.GetX(), 40);
  EXPECT_DOUBLE_EQ(doc.GetY(), 120);
  // Scaled by half around the margin corner (10, 10): drawn at (60, 110) instead of (110, 210).
  doc.SetScale(0.5);
  // The size is halved too, so the square covers 60 to 70 across and 110 to 120 down. The pixel at
  // (65, 115) lies inside it, while (115, 215) would be red if the scale were ignored. The fill is
  // still the red set at the top.
  doc.Rect(110, 210, 20, 20, true, false);
  auto bytes = doc.Bytes();
  ASSERT_TRUE(bytes) << bytes.error().message();
  ReadBack pdf(*bytes);
  pdf.Render();
  // Points on an outline come from the rectangle's own numbers: the right edge is at 20 + 30 = 50,
  // hence (50, 85). The tolerance of 40 allows for blending along a 1 mm line, yet red, blue and
  // white differ by far more in at least one channel.
  static const struct {
    double x, y;
    int r, g, b;
  } kPixels[] = {
      {35, 25, 200, 30, 30},                              // filled
      {35, 55, 255, 255, 255},                            // outlined only: the inside stays blank
      {20, 55, 30, 30, 200},                              // its left edge
      {35, 85, 200, 30, 30},                              // filled and outlined
      {50, 85, 30, 30, 200},     {65, 115, 200, 30, 30},  // the scaled one
      {115, 215, 255, 255, 255},
  };
  for (const auto& p : kPixels) {
    const auto px = pdf.Pixel(p.x, p.y);
    EXPECT_NEAR(px.r, p.r, 40) << p.x << "," << p.y;
    EXPECT_NEAR(px.g, p.g, 40) << p.x << "," << p.y;
    EXPECT_NEAR(px.b, p.b, 40) << p.x << "," << p.y;
  }

  // Drawing before AddPage is recorded as an error on the document, and measuring does not excuse
  // it.
  for (bool measure : {false, true}) {
    Document early(Orientation::kPortrait, measure);
    early.Rect(10, 10, 5, 5, true, true);
    ASSERT_TRUE(early.error()) << measure;
    EXPECT_EQ(early.error()->message(), "draw before the first page was added");
  }
  // The same call after AddPage, to show that the error above comes from the missing page and not
  // from measuring.
  Document measuring(Orientation::kPortrait, true);
  measuring.AddPage();
  measuring.Rect(10, 10, 5, 5, true, true);
  EXPECT_FALSE(measuring.error()) << "measuring draws nothing and is no error";
}

}  // namespace
}  // namespace ruro::pdf
