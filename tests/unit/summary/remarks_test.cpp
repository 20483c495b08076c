/*
 * Checks the remarks and promotion status suggested from a learner's summary. Small builders make
 * summaries that hold little more than subject names and fixed grades. The grades are averaged to
 * a level, the level picks one of six texts, and the headteacher's text may go on to name weak
 * subjects. Promotion status instead weighs the average score against a pass mark, and depends on
 * the term's label.
 */
#include "summary/remarks.hpp"

#include <gtest/gtest.h>

namespace ruro::summary {
namespace {

// Ordered from best to worst, like the headteacher's list below; the tests index both with band -
// 1, so the two orders must stay in step.
constexpr const char* kClassTeacher[] = {
    "An excellent result this term. Keep up the outstanding work!",
    "A very good performance this term. Keep pushing for excellence.",
    "A good result this term. Continue working hard to improve further.",
    "A fair performance this term. More effort is needed to improve.",
    "Performance this term needs improvement. Extra effort and support are needed.",
    "This term's performance is a serious concern. Please give this student extra attention and support.",
};
constexpr const char* kHeadteacher[] = {
    "An excellent result. Keep up the outstanding work and continue to aim high.",
    "A very good result this term. Consistent effort is paying off.",
    "A good result this term. With continued effort, even better results are within reach.",
    "A fair result this term. Extra effort is needed to reach full potential.",
    "This term's result shows room for significant improvement.",
    "This term's result is a serious concern and needs urgent attention.",
};

// Sets just the subject and the fixed grade. Everything else stays at its default, so a remark can
// draw on nothing else.
models::StudentSummary withLines(const std::vector<std::pair<std::string, std::int64_t>>& lines) {
  models::StudentSummary s;
  for (const auto& [subject, grade] : lines) {
    s.Subjects.emplace_back();
    s.Subjects.back().Subject = subject;
    s.Subjects.back().FixedGrade = grade;
  }
  return s;
}

models::StudentSummary withGrades(const std::vector<std::int64_t>& grades) {
  std::vector<std::pair<std::string, std::int64_t>> lines;
  // Names follow the number of lines so far: S0, S1 and so on.
  for (auto g : grades) lines.push_back({"S" + std::to_string(lines.size()), g});
  return withLines(lines);
}

// The level is the mean grade with halves rounded up in whole numbers: 2, 2, 2, 3 gives (9 + 2) /
// 4 = 2, while 2, 2, 3, 3 gives (10 + 2) / 4 = 3. Levels 3 and 4 share band 3, 5 and 6 band 4, 7
// and 8 band 5. Zero or less lands in band 1, and no grades at all in band 6.
TEST(SuggestRemarks, LevelPicksTheBand) {
  static const struct {
    std::vector<std::int64_t> grades;
    int band;  // 1 to 6
  } kCases[] = {
      {{}, 6},           {{0, 0, 0}, 1},    {{1}, 1}, {{1, 2}, 2},  // (3 + 1) / 2 = 2
      {{2, 2, 2, 3}, 2}, {{2, 2, 3, 3}, 3}, {{3}, 3}, {{4}, 3},       {{5}, 4},  {{6}, 4},
      {{7}, 5},          {{8}, 5},          {{9}, 6}, {{9, 9, 8}, 6}, {{-3}, 1},
  };
  for (const auto& c : kCases) {
    const auto s = withGrades(c.grades);
    const std::string grades = ::testing::PrintToString(c.grades);
    EXPECT_EQ(SuggestClassTeacherRemark(s), kClassTeacher[c.band - 1]) << grades;
    // Compares the start only, because grades of 7 or more add a sentence about weak subjects.
    EXPECT_TRUE(SuggestHeadteacherRemark(s).starts_with(kHeadteacher[c.band - 1])) << grades;
  }
}

TEST(SuggestHeadteacherRemark, NamesWeakSubjectsInLineOrder) {
  // Level (2 + 8 + 3 + 7 + 2) / 4 = 5: band 4.
  const auto s = withLines({{"English Language", 2}, {"Mathematics", 8}, {"Science", 3}, {"French", 7}});
  // Mathematics comes before French because of its place in the lines; English Language and
  // Science are below 7 and stay out.
  EXPECT_EQ(
      SuggestHeadteacherRemark(s),
      "A fair result this term. Extra effort is needed to reach full potential. It is important to note "
      "that the following subject(s) need stronger academic performance: Mathematics, French.");
}

TEST(SuggestHeadteacherRemark, WeakMeansSevenOrMore) {
  // Two grades of 6 sit just under the limit, so the remark ends without the extra sentence.
  EXPECT_EQ(SuggestHeadteacherRemark(withLines({{"Art", 6}, {"Music", 6}})), kHeadteacher[3]);
  EXPECT_EQ(
      SuggestHeadteacherRemark(withLines({{"Art", 9}})),
      std::string(kHeadteacher[5]) +
          " It is important to note that the following subject(s) need stronger academic performance: Art.");
  // Level (7 + 6 + 8 + 9 + 2) / 4 = 8, which is band 5; B, with its 6, is not named.
  EXPECT_EQ(SuggestHeadteacherRemark(withLines({{"A", 7}, {"B", 6}, {"C", 8}, {"D", 9}})),
            std::string(kHeadteacher[4]) +
                " It is important to note that the following subject(s) need stronger academic performance: "
                "A, C, D.");
  EXPECT_EQ(SuggestHeadteacherRemark(models::StudentSummary{}), kHeadteacher[5]);
}

// A plain substring test: "Term 30" and "First term 3rd week" match too, while a missing blank,
// two blanks or a tab do not.
TEST(IsPromotionTerm, LowerCasedLabelContainsTerm3) {
  for (const char* yes :
       {"Term 3", "TERM 3", "term 3", "First term 3rd week", "Term 30", "2025 Term 3 (final)"}) {
    EXPECT_TRUE(isPromotionTerm(yes)) << yes;
  }
  for (const char* no : {"Third Term", "term3", "Term 2", "Term  3", "", "Term\t3"}) {
    EXPECT_FALSE(isPromotionTerm(no)) << no;
  }
}

// An average equal to the pass mark of 40 promotes and 39.9 repeats. Other terms give an empty
// status whatever the average.
TEST(SuggestPromotionStatus, ByAverageInThePromotionTermOnly) {
  models::StudentSummary s = withGrades({5});
  static const struct {
    const char* label;
    double average;
    const char* want;
  } kCases[] = {
      {"Term 3", 40, "Promoted"}, {"Term 3", 39.9, "Repeated"}, {"Term 3", 85, "Promoted"},
      {"Term 3", 0, "Repeated"},  {"Term 2", 85, ""},           {"Term 1", 10, ""},
  };
  for (const auto& c : kCases) {
    s.AverageScore = c.average;
    EXPECT_EQ(SuggestPromotionStatus(s, c.label, 40), c.want) << c.label << " " << c.average;
  }
  // Without subject lines there is no status, even in Term 3 with an average of 90.
  models::StudentSummary none;
  none.AverageScore = 90;
  EXPECT_EQ(SuggestPromotionStatus(none, "Term 3", 40), "");
}

}  // namespace
}  // namespace ruro::summary
