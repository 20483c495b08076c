/*
 * Checks how Build turns a flat list of score records into one summary per learner. Records are
 * grouped by subject for means, positions and grades, then by learner for the average, class
 * position, aggregate and overall grade. The local build wrapper fixes the term and passes empty
 * learner and term maps; learner and line then pick out results by id and subject. Grades follow
 * the active system, while the numeric grades behind the aggregate keep to the custom bands. The
 * closing tests cover totals that fall between bands or outside them.
 */
#include "summary/summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fixture.hpp"
#include "summary/remarks.hpp"

namespace ruro::summary {
namespace {

using testing::JhsSettings;
using testing::Rec;

constexpr std::string_view kTerm = "2025-2026 Term 1";

std::vector<models::StudentSummary> build(const std::vector<models::ScoreRecord>& records,
                                          const models::Settings& settings = JhsSettings()) {
  return Build(kTerm, records, {}, {}, settings);
}

// Returns a reference into the caller's vector, so the vector must be a named one that lives as
// long as the result is used. A missing id throws, which GoogleTest reports as a failure of that
// test.
const models::StudentSummary& learner(const std::vector<models::StudentSummary>& all, std::string_view id) {
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.Student.ID == id; });
  if (it == all.end()) throw std::runtime_error("no summary for " + std::string(id));
  return *it;
}

// Refers into the summary in the same way, so it too must stay alive while the line is in use.
const models::SubjectResult& line(const models::StudentSummary& s, std::string_view subject) {
  auto it =
      std::find_if(s.Subjects.begin(), s.Subjects.end(), [&](const auto& l) { return l.Subject == subject; });
  if (it == s.Subjects.end()) throw std::runtime_error("no line for " + std::string(subject));
  return *it;
}

TEST(Build, NoRecordsNoSummaries) {
  EXPECT_TRUE(build({}).empty());
}

// Totals 90, 85, 85 and 70 give positions 1, 2, 2 and 4, and a mean of 330 / 4 = 82.5.
TEST(Build, SubjectPositionsShareTiesAndSkip) {
  const std::vector<models::ScoreRecord> records = {
      Rec("c", "Mathematics", 25, 60), Rec("e", "English Language", 50), Rec("a", "Mathematics", 30, 60),
      Rec("d", "Mathematics", 20, 50), Rec("b", "Mathematics", 35, 50),
  };
  const auto all = build(records);
  ASSERT_EQ(all.size(), 5u);
  static const struct {
    const char* id;
    double total;
    std::int64_t position;
  } kWant[] = {{"a", 90, 1}, {"b", 85, 2}, {"c", 85, 2}, {"d", 70, 4}};
  for (const auto& w : kWant) {
    const auto& maths = line(learner(all, w.id), "Mathematics");
    EXPECT_EQ(maths.Total, w.total) << w.id;
    EXPECT_EQ(maths.Position, w.position) << w.id;
    EXPECT_EQ(maths.GroupSize, 4) << w.id;  // e has no Mathematics score
    EXPECT_EQ(maths.ClassAverage, 82.5) << w.id;
  }
  const auto& e = learner(all, "e");
  ASSERT_EQ(e.Subjects.size(), 1u);
  EXPECT_EQ(e.Subjects[0].GroupSize, 1);
  // Class size counts the learners with a record in some subject, so it is 5 even for Mathematics,
  // whose group is 4.
  for (const auto& s : all) EXPECT_EQ(s.ClassSize, 5) << s.Student.ID;
}

TEST(Build, RecordOrderDoesNotChangeResults) {
  std::vector<models::ScoreRecord> records;
  const char* subjects[] = {"English Language", "Mathematics", "French"};
  for (int i = 0; i < 6; ++i) {
    // The totals run from 40 to 85 and are whole numbers, which doubles add exactly, so summing in
    // another order cannot shift a mean.
    for (int j = 0; j < 3; ++j)
      records.push_back(Rec("s" + std::to_string(i), subjects[j], 40 + (i * 7 + j * 5) % 50));
  }
  const auto forward = build(records);
  std::reverse(records.begin(), records.end());
  // Compares complete summaries, so the order of learners and of their lines must not depend on
  // the input either.
  EXPECT_EQ(build(records), forward);
}

TEST(Build, AveragesAreRoundedBeforeRanking) {
  // a has 31.25 + 40 = 71.25, which rounds to 71.3 and ties with b for 1st place; ranked unrounded
  // it would come 2nd. c, at 71, is then 3rd. The total itself keeps its 71.25.
  const auto all = build({Rec("a", "Mathematics", 31.25, 40), Rec("b", "Mathematics", 31.3, 40),
                          Rec("c", "Mathematics", 31, 40)});
  EXPECT_EQ(learner(all, "a").TotalScore, 71.25);
  EXPECT_EQ(learner(all, "a").AverageScore, 71.3);
  EXPECT_EQ(learner(all, "b").AverageScore, 71.3);
  EXPECT_EQ(learner(all, "a").Position, 1);
  EXPECT_EQ(learner(all, "b").Position, 1);
  EXPECT_EQ(learner(all, "c").Position, 3);
}

TEST(Build, AverageCountsOnlyTheLearnersOwnSubjects) {
  // A copy, because the settings it comes from are gone at the end of this statement.
  const std::vector<std::string> jhs = *JhsSettings().Subjects;
  const double totals[] = {50, 60, 70, 80, 90, 55, 65};
  std::vector<models::ScoreRecord> records;
  // Pairs the first seven listed subjects with the totals in order, which gives English Language
  // 50 and Mathematics 60; the checks below depend on that order.
  for (int i = 0; i < 7; ++i) records.push_back(Rec("a", jhs[i], totals[i]));
  records.push_back(Rec("b", "Mathematics", 72.5));

  const auto all = build(records);
  const auto& a = learner(all, "a");
  EXPECT_EQ(a.Subjects.size(), 7u);
  EXPECT_EQ(a.TotalScore, 470);
  EXPECT_EQ(a.AverageScore, 67.1);                       // 470 / 7, not / 10
  EXPECT_EQ(line(a, "Mathematics").ClassAverage, 66.3);  // (60 + 72.5) / 2 = 66.25
  EXPECT_EQ(line(a, "English Language").ClassAverage, 50);
}

TEST(Build, LearnersInByteOrderOfID) {
  std::vector<models::ScoreRecord> records;
  // Ids sort as text, byte by byte: "10" before "9", digits before capitals, capitals before small
  // letters, and "é" last because its first UTF-8 byte is above ASCII.
  for (const char* id : {"é", "A1", "9", "a", "10"}) records.push_back(Rec(id, "Mathematics", 50));
  std::vector<std::string> got;
  for (const auto& s : build(records)) got.push_back(s.Student.ID);
  EXPECT_EQ(got, (std::vector<std::string>{"10", "9", "A1", "a", "é"}));
}

TEST(Build, LearnerAndTermRecordFromTheMapsOrEmpty) {
  StudentsByID students;
  students["s1"].Name = "Ama Mensah";  // ID left empty: Build sets it
  students["s1"].Sex = "F";
  MetaByID meta;
  meta["s1"].StudentID = "s1";
  meta["s1"].TermKey = kTerm;
  meta["s1"].DaysPresent = 60;

  const auto all = Build(kTerm, std::vector{Rec("s1", "Mathematics", 50), Rec("s2", "Mathematics", 60)},
                         students, meta, JhsSettings());
  const auto& s1 = learner(all, "s1");
  EXPECT_EQ(s1.Student.Name, "Ama Mensah");
  // The id comes from the score record, as the entry in the map has none.
  EXPECT_EQ(s1.Student.ID, "s1");
  EXPECT_EQ(s1.Meta, meta["s1"]);
  const auto& s2 = learner(all, "s2");
  // A learner missing from the map still gets a summary, with nothing but the id filled in.
  models::Student bare;
  bare.ID = "s2";
  EXPECT_EQ(s2.Student, bare);
  // The missing term record stays wholly at its defaults, so its own student id and term key are
  // empty, although the summary's TermKey below is set.
  EXPECT_EQ(s2.Meta, models::StudentTermMeta{});
  for (const auto& s : all) {
    EXPECT_EQ(s.TermKey, kTerm);
    EXPECT_FALSE(s.PreviousTerm.has_value());
  }
}

TEST(Build, LinesFollowTheSubjectListAndUnknownSubjectsSortFirst) {
  const auto all = build({Rec("a", "French", 60), Rec("a", "Dance", 45), Rec("a", "Mathematics", 70),
                          Rec("a", "English Language", 80)});
  const auto& a = all.at(0);
  ASSERT_EQ(a.Subjects.size(), 4u);
  // Dance is not listed, so it takes the first subject's place; the two may come in either order.
  std::vector<std::string> firstTwo = {a.Subjects[0].Subject, a.Subjects[1].Subject};
  // Sorted so that the check does not depend on which of the two comes first.
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(firstTwo, (std::vector<std::string>{"Dance", "English Language"}));
  EXPECT_EQ(a.Subjects[2].Subject, "Mathematics");
  EXPECT_EQ(a.Subjects[3].Subject, "French");
  // Dance counts as a non-core subject: core 1 + 2, others French 4 and Dance 7.
  EXPECT_EQ(a.Aggregate, 14);
  // The raw score adds up totals of core subjects only: 80 + 70, without Dance or French.
  EXPECT_EQ(a.CoreRawScore, 150);
}

TEST(Build, AggregateIsCorePlusBestTwoOthers) {
  const std::vector<models::ScoreRecord> records = {
      // core: 1 + 2 + 3 + 4
      Rec("a", "English Language", 85), Rec("a", "Mathematics", 72), Rec("a", "Integrated Science", 66),
      Rec("a", "Social Studies", 61),
      // others: 6, 1, 7, 9, 2, 8; the best two are 1 and 2
      Rec("a", "R.M.E.", 50), Rec("a", "Career Technology", 90), Rec("a", "Creative Arts & Design", 45),
      Rec("a", "French", 30), Rec("a", "Ghanaian Language", 75), Rec("a", "Computing/ICT", 41),
      // b has one core and one other subject
      Rec("b", "Mathematics", 55), Rec("b", "French", 65)};
  const auto all = build(records);
  const auto& a = learner(all, "a");
  // The core grades make 10, and the two best others add 1 + 2.
  EXPECT_EQ(a.Aggregate, 13);
  EXPECT_EQ(a.CoreRawScore, 85 + 72 + 66 + 61);
  EXPECT_EQ(line(a, "Computing/ICT").FixedGrade, 8);
  const auto& b = learner(all, "b");
  // Mathematics 55 is grade 5 and French 65 is grade 3; with a single other subject, that one
  // counts alone and nothing is added for the missing second.
  EXPECT_EQ(b.Aggregate, 5 + 3);
  EXPECT_EQ(b.CoreRawScore, 55);
}

TEST(Build, GradesUnderTheActiveSystemAggregateFromCustomBands) {
  static const struct {
    const char* active;
    const char* grade;
    const char* remark;
  } kCases[] = {
      {"Custom Score Bands", "2", "Very Good"},
      {"NaCCA Competency Levels", "Proficient", "Meets expected competencies confidently"},
      {"WAEC Stanine", "5", "Average"},  // 1st of 2: p = 50
      {"waec stanine", "2", "Very Good"},
  };
  for (const auto& c : kCases) {
    // Both learners score 72 and share 1st place, so one wanted grade fits both. With a single
    // subject the average equals the total and the class equals the subject group, so subject and
    // overall grades agree too.
    const auto all = build({Rec("a", "Mathematics", 72), Rec("b", "Mathematics", 72)}, JhsSettings(c.active));
    for (const auto& s : all) {
      EXPECT_EQ(s.Subjects[0].Grade, c.grade) << c.active;
      EXPECT_EQ(s.Subjects[0].Remark, c.remark) << c.active;
      EXPECT_EQ(s.OverallGrade, c.grade) << c.active;
      EXPECT_EQ(s.OverallRemark, c.remark) << c.active;
      // 72 is numeric grade 2 in the custom bands under each system, even where the visible grade
      // is a word or a 5.
      EXPECT_EQ(s.Subjects[0].FixedGrade, 2) << c.active;
      EXPECT_EQ(s.Aggregate, 2) << c.active;
    }
  }
}

TEST(Build, StanineGradesSubjectsByGroupAndOverallByClass) {
  std::vector<models::ScoreRecord> records;
  // Mathematics totals fall from 95 for L0 to 50 for L9 in steps of 5, so there are no ties.
  for (int i = 0; i < 10; ++i) records.push_back(Rec("L" + std::to_string(i), "Mathematics", 95 - 5 * i));
  records.push_back(Rec("L0", "English Language", 60));
  records.push_back(Rec("L1", "English Language", 90));
  const auto all = build(records, JhsSettings(models::kStanine));

  const auto& l0 = learner(all, "L0");
  EXPECT_EQ(line(l0, "Mathematics").Grade, "2");       // 1st of 10: p = 10
  EXPECT_EQ(line(l0, "English Language").Grade, "9");  // 2nd of 2: p = 100
  // 1st of 2 gives p = 50 and grade 5 despite a total of 90: the grade depends on the position
  // within the group, not on the score.
  EXPECT_EQ(line(learner(all, "L1"), "English Language").Grade, "5");
  // Averages: L1 90, L2 85, L3 80, L0 77.5, ...
  EXPECT_EQ(l0.Position, 4);
  EXPECT_EQ(l0.OverallGrade, "4");  // 4th of 10: p = 40
  EXPECT_EQ(l0.OverallRemark, "High Average");
  // L1 leads the class, 1st of 10 with p = 10, while L9 is 10th with p = 100.
  EXPECT_EQ(learner(all, "L1").OverallGrade, "2");
  EXPECT_EQ(learner(all, "L9").OverallGrade, "9");
  EXPECT_EQ(l0.Aggregate, 1 + 4);  // still custom bands: Mathematics 95, English 60
}

// Totals with a fraction between two whole-number bands used to get no grade and
// numeric grade 0, which counted as better than an excellent 1.
TEST(SummaryRegression, TotalsBetweenBandsTakeTheBandBelow) {
  std::vector<models::ScoreRecord> records;
  for (const char* subject :
       {"English Language", "Mathematics", "Integrated Science", "Social Studies", "French", "R.M.E."}) {
    // 19.5 + 20 = 39.5 falls between the band ending at 39 and the one starting at 40.
    records.push_back(Rec("gap", subject, 19.5, 20));
    records.push_back(Rec("top", subject, 80));
  }
  // 69.5 falls just below the band that starts at 70, so it must take grade 3.
  records.push_back(Rec("mid", "Mathematics", 69.5));
  records.push_back(Rec("avg", "Mathematics", 39));
  records.push_back(Rec("avg", "French", 40));
  const auto all = build(records);

  const auto& gap = learner(all, "gap");
  for (const auto& l : gap.Subjects) {
    EXPECT_EQ(l.Grade, "9") << l.Subject;
    EXPECT_EQ(l.Remark, "Fail") << l.Subject;
    EXPECT_EQ(l.FixedGrade, 9) << l.Subject;
  }
  EXPECT_EQ(gap.OverallGrade, "9");
  // Six grades of 9: four core subjects make 36, and two others add 18.
  EXPECT_EQ(gap.Aggregate, 54);
  // A smaller aggregate is the better one, so the weak learner's must be larger than the 6 of a
  // learner with grade 1 throughout.
  EXPECT_GT(gap.Aggregate, learner(all, "top").Aggregate);
  EXPECT_EQ(
      SuggestClassTeacherRemark(gap),
      "This term's performance is a serious concern. Please give this student extra attention and support.");

  const auto& mid = learner(all, "mid").Subjects.at(0);
  EXPECT_EQ(mid.Grade, "3");
  EXPECT_EQ(mid.Remark, "Good");
  EXPECT_EQ(mid.FixedGrade, 3);

  // Lines 39 and 40 grade 9 and 8; their average 39.5 grades like the band below.
  const auto& avg = learner(all, "avg");
  // (39 + 40) / 2 = 39.5, a gap reached by averaging although both totals lie inside bands.
  EXPECT_EQ(avg.AverageScore, 39.5);
  EXPECT_EQ(avg.OverallGrade, "9");
  EXPECT_EQ(avg.OverallRemark, "Fail");

  // The same records under another system: its levels close the gap in the same way, and the
  // aggregate stays at 54.
  const auto nacca = build(records, JhsSettings(models::kNaCCA));
  EXPECT_EQ(learner(nacca, "gap").Subjects.at(0).Grade, "Beginning");
  EXPECT_EQ(learner(nacca, "gap").OverallGrade, "Beginning");
  EXPECT_EQ(learner(nacca, "gap").Aggregate, 54);
}

TEST(SummaryRegression, TotalsBelowEveryBandOrNaNStayUngraded) {
  models::Settings settings = JhsSettings();
  // A single band starting at 40 leaves 30 with no band below it to fall back on.
  settings.FixedBands = {{40, 100, "1", "Pass"}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN + 50 is still NaN. Both records share one subject group, yet each line is graded from its
  // own total.
  const auto all = build({Rec("low", "French", 30), Rec("nan", "French", nan, 50)}, settings);

  const auto& low = learner(all, "low");
  EXPECT_EQ(low.Subjects.at(0).Grade, "");
  EXPECT_EQ(low.Subjects.at(0).Remark, "");
  EXPECT_EQ(low.Subjects.at(0).FixedGrade, 0);
  EXPECT_EQ(low.OverallGrade, "");

  const auto& bad = learner(all, "nan");
  // NaN is not equal even to itself, so an EXPECT_EQ could not check this total.
  EXPECT_TRUE(std::isnan(bad.Subjects.at(0).Total));
  EXPECT_EQ(bad.Subjects.at(0).Grade, "");
  EXPECT_EQ(bad.Subjects.at(0).FixedGrade, 0);
  EXPECT_EQ(bad.OverallGrade, "");
}

}  // namespace
}  // namespace ruro::summary
