/*
 * Feeds hand-built learner summaries to the functions that work out class, term and school
 * figures, and compares the results with figures worked out by hand. Small builders take a summary
 * by value and hand it back changed, so they nest to give one learner marks, a place, a past term
 * and attendance. The small settings, the small class and its earlier term make up a shared case
 * whose numbers depend on one another, so a change to one mark moves several expected figures.
 * Many results are compared in encoded form, whole structures at a time.
 */
#include "analysis/analysis.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/json.hpp"

namespace ruro::analysis {
namespace {

using models::Encode;
using models::StudentSummary;

const models::Term kTerm{"2025/2026 Term 2", "2025/2026", "Term 2", "", "", true};
// Before writes this term's key into a learner's snapshot, and the tests pass the same term as the
// earlier one.
const models::Term kEarlier{"2025/2026 Term 1", "2025/2026", "Term 1", "", "", false};
// The level text must match the one SmallSettings looks for, or the four listed subjects would not
// apply to this class.
const models::ClassInfo kJhs{"JHS 2A", "JHS", "", ""};

// One subject row for Learner. The texts are borrowed pointers, so the strings behind them must
// stay alive while the row is in use.
struct Line {
  const char* subject;
  double total;
  double class_average;
  const char* grade;
};

// A summary as the cards have it; the figures are the test's own, not recomputed.
StudentSummary Learner(const std::string& id, const std::string& sex, double average,
                       std::vector<Line> lines = {}) {
  StudentSummary s;
  s.Student.ID = id;
  s.Student.Name = "Learner " + id;
  s.Student.Sex = sex;
  s.AverageScore = average;
  for (const auto& l : lines) {
    models::SubjectResult& r = s.Subjects.emplace_back();
    r.Subject = l.subject;
    r.Total = l.total;
    r.ClassAverage = l.class_average;
    r.Grade = l.grade;
  }
  return s;
}

// Takes days present first, then days the school was open. A learner who never passes through here
// counts as having no attendance recorded, as S3 does.
StudentSummary WithAttendance(StudentSummary s, std::int64_t present, std::int64_t open) {
  s.Meta.DaysPresent = present;
  s.Meta.TotalSchoolDays = open;
  return s;
}

// The aggregate decides the learner's band in the aggregate chart; the place is only compared with
// the one Before gives.
StudentSummary Standing(StudentSummary s, std::int64_t position, std::int64_t aggregate) {
  s.Position = position;
  s.Aggregate = aggregate;
  return s;
}

// This snapshot, not the list of last term's summaries, is what makes a learner a riser or faller
// and keeps them from counting as new: the movers test passes an empty list and still expects
// movers.
StudentSummary Before(StudentSummary s, double average, std::int64_t position) {
  s.PreviousTerm = models::PreviousTermSnapshot{kEarlier.Key, 0, average, position, 0};
  return s;
}

// JHS with four listed subjects (Science core, and nobody's this term) and bands given
// out of order: two bands share a grade and one grades with an empty text.
models::Settings SmallSettings() {
  // Starts from the defaults, so whatever is not replaced below, such as the active grading system
  // and the score maxima, follows DefaultSettings.
  models::Settings s = models::DefaultSettings();
  s.FixedBands = {{25, 49, "C", "Weak"},
                  {70, 89, "A", "Good"},
                  {50, 69, "B", "Fair"},
                  {90, 100, "A", "Best"},
                  {0, 24, "", ""}};
  for (auto& level : s.LevelSubjects) {
    if (level.Level != "JHS") continue;
    level.Subjects = {{"English Language", "Mathematics", "French", "Science"}};
    level.CoreSubjects = {{"English Language", "Mathematics", "Science"}};
  }
  return s;
}

// Five learners: S3 without a sex, attendance or French; S4 with a French total no band
// grades and an Art line; S3, S4 and S5 without results last term; S5 with Music.
std::vector<StudentSummary> SmallClass() {
  // Each entry reads from the inside out: marks, then place and aggregate, then last term, then
  // attendance. The averages agree with the lines to one decimal: S4 has 50 + 30 + 20 + 57 = 157
  // over 4 subjects, 39.25, given as 39.3. The class averages agree too: English is 350 / 5 = 70
  // and Mathematics 318 / 5 = 63.6.
  return {
      WithAttendance(Before(Standing(Learner("S1", "F", 70.5,
                                             {{"English Language", 80, 70, "A"},
                                              {"Mathematics", 71.5, 63.6, "A"},
                                              {"French", 60, 50, "B"}}),
                                     3, 8),
                            60, 1),
                     45, 50),
      WithAttendance(Before(Standing(Learner("S2", "M", 48.3,
                                             {{"English Language", 60, 70, "B"},
                                              {"Mathematics", 45, 63.6, "C"},
                                              {"French", 40, 50, "C"}}),
                                     4, 20),
                            50, 2),
                     30, 40),
      Standing(Learner("S3", "", 70.8, {{"English Language", 70, 70, "A"}, {"Mathematics", 71.5, 63.6, "A"}}),
               2, 9),
      WithAttendance(Standing(Learner("S4", "M", 39.3,
                                      {{"English Language", 50, 70, "B"},
                                       {"Mathematics", 30, 63.6, "C"},
                                       {"French", 20, 50, ""},
                                       {"Art", 57, 57, "B"}}),
                              5, 25),
                     20, 40),
      WithAttendance(Standing(Learner("S5", "F", 83.5,
                                      {{"English Language", 90, 70, "A"},
                                       {"Mathematics", 100, 63.6, "A"},
                                       {"French", 80, 50, "A"},
                                       {"Music", 64, 64, "B"}}),
                              1, 6),
                     19, 40),
  };
}

// Last term: S1, S2 and S6 (since left); Science was taught, French was not.
std::vector<StudentSummary> SmallClassBefore() {
  // The averages 60 and 50 repeat those in the snapshots of S1 and S2, so keep both in step. The
  // class's earlier average and each subject's come from this list: Mathematics is (60 + 44) / 2 =
  // 52, with S6 counted although no longer in the class.
  return {
      Learner("S1", "F", 60, {{"English Language", 70, 60, "A"}, {"Science", 50, 45, "B"}}),
      Learner("S2", "M", 50,
              {{"English Language", 50, 60, "B"}, {"Mathematics", 60, 52, "B"}, {"Science", 40, 45, "C"}}),
      Learner("S6", "M", 44, {{"Mathematics", 44, 52, "C"}}),
  };
}

// Keeps the labels in the order given; tests then raise single entries to build the list they
// expect.
std::vector<Count> Zeros(const std::vector<std::string>& labels) {
  std::vector<Count> out;
  for (const auto& l : labels) out.push_back({l, 0});
  return out;
}

// Entry i starts at 10 * i, which is why the tests can raise an entry by its index. Only the last
// band includes its round upper end. The labels hold an en dash, so a plain hyphen would not
// compare equal.
const std::vector<std::string> kHundredBands = {"0–9.9",   "10–19.9", "20–29.9", "30–39.9", "40–49.9",
                                                "50–59.9", "60–69.9", "70–79.9", "80–89.9", "90–100"};
// Lowest band first, the order in which the results must list them.
const std::vector<std::string> kAttendanceBands = {"Below 50%", "50–74%", "75–89%", "90–100%"};

// Builds the whole expected result, so a field left unset in want is expected to hold its default
// value.
TEST(AnalyseClass, EveryFigureOfASmallClass) {
  const auto current = SmallClass();
  const auto previous = SmallClassBefore();
  const ClassAnalysis got = AnalyseClass(SmallSettings(), kJhs, kTerm, kEarlier, current, previous);

  ClassAnalysis want;
  want.Class = "JHS 2A";
  want.Level = "JHS";
  want.Term = kTerm;
  want.PreviousTerm = kEarlier;
  // SmallSettings replaces the bands but not the active system, so this name rests on the default
  // choice.
  want.GradingSystem = "Custom Score Bands";
  // S3 has no sex recorded and so counts here but in neither of the next two figures.
  want.Learners = 5;
  want.Girls = 2;
  want.Boys = 2;
  want.Average = 62.5;          // (70.5 + 48.3 + 70.8 + 39.3 + 83.5) / 5 = 62.48
  want.PreviousAverage = 51.3;  // (60 + 50 + 44) / 3
  want.GirlsAverage = 77;       // (70.5 + 83.5) / 2
  want.BoysAverage = 43.8;      // (48.3 + 39.3) / 2
  // Each row holds the subject, whether it is core, the learners with marks, the average, highest
  // and lowest total, the grade counts, then the girls', boys' and last term's averages. For
  // English the girls have (80 + 90) / 2 = 85 and the boys (60 + 50) / 2 = 55; S3 counts only in
  // the overall figures.
  want.Subjects = {
      // Bands best first: A (90 and 70 share it), B, C; the empty grade is "No grade".
      {"English Language", true, 5, 70, 90, 50, {{"A", 3}, {"B", 2}, {"C", 0}}, 85, 55, 60},
      {"Mathematics", true, 5, 63.6, 100, 30, {{"A", 3}, {"B", 0}, {"C", 2}}, 85.8, 37.5, 52},
      {"French", false, 4, 50, 80, 20, {{"A", 1}, {"B", 1}, {"C", 1}, {"No grade", 1}}, 70, 30, std::nullopt},
      // Listed but without marks this term; last term's average still shows.
      {"Science", true, 0, 0, 0, 0, {{"A", 0}, {"B", 0}, {"C", 0}}, std::nullopt, std::nullopt, 45},
      // Subjects off the level's list follow, by name.
      {"Art", false, 1, 57, 57, 57, {{"A", 0}, {"B", 1}, {"C", 0}}, std::nullopt, 57, std::nullopt},
      {"Music", false, 1, 64, 64, 64, {{"A", 0}, {"B", 1}, {"C", 0}}, 64, std::nullopt, std::nullopt},
  };
  // The entries raised below add up to 5, one for each learner.
  want.Averages = Zeros(kHundredBands);
  want.Averages[3].Learners = 1;  // 39.3
  want.Averages[4].Learners = 1;  // 48.3
  want.Averages[7].Learners = 2;  // 70.5, 70.8
  want.Averages[8].Learners = 1;  // 83.5
  // The aggregates are 8, 20, 9, 25 and 6. The list stops at the band holding the largest, 25, and
  // has no band below 6 because nobody needs one; the empty 11–15 stays.
  want.Aggregates = {{"6–10", 3}, {"11–15", 0}, {"16–20", 1}, {"21–25", 1}};
  // Esi's days are not recorded: 114 of 170 days over the other four.
  want.AttendanceRecorded = 4;
  // The days are pooled before dividing: 114 / 170 is 67.06%. The mean of the four learners' own
  // rates would be 65.6 instead.
  want.AttendanceRate = 67.1;
  // The rates are 47.5, 50, 75 and 90%, so three of them sit exactly on the lower edge of their
  // band.
  want.AttendanceBands = {{"Below 50%", 1}, {"50–74%", 1}, {"75–89%", 1}, {"90–100%", 1}};
  want.NewLearners = 3;
  // S1 is a riser although two places lower, since the change in average decides. The last figure
  // is the old place minus the new one, 1 - 3 = -2, so a negative number means places lost.
  want.Risers = {{"S1", "Learner S1", 70.5, 60, 10.5, 3, 1, -2}};
  want.Fallers = {{"S2", "Learner S2", 48.3, 50, -1.7, 4, 2, -2}};
  EXPECT_EQ(Encode(got), Encode(want));
}

// With nobody in the class, last term's figures must still come through, and averages over no
// learners differ in form: the class average is 0 while the girls' average has no value.
TEST(AnalyseClass, AClassWithoutMarksListsItsSubjectsAndEmptyBands) {
  const ClassAnalysis got = AnalyseClass(SmallSettings(), kJhs, kTerm, kEarlier, {}, SmallClassBefore());
  EXPECT_EQ(got.Learners, 0);
  EXPECT_EQ(got.Average, 0);
  EXPECT_EQ(got.PreviousAverage, 51.3);
  EXPECT_EQ(got.GirlsAverage, std::nullopt);
  std::vector<std::string> subjects;
  for (const auto& s : got.Subjects) subjects.push_back(s.Subject);
  // Only the level's list can supply subjects here, in its own order; Art and Music came from
  // learners' lines and are gone.
  EXPECT_EQ(subjects, (std::vector<std::string>{"English Language", "Mathematics", "French", "Science"}));
  // The two empty braces are the girls' and boys' averages without a value; 60 is last term's
  // average.
  EXPECT_EQ(Encode(got.Subjects[0]),
            Encode(SubjectFigures{
                "English Language", true, 0, 0, 0, 0, {{"A", 0}, {"B", 0}, {"C", 0}}, {}, {}, 60}));
  EXPECT_EQ(got.Averages, Zeros(kHundredBands));
  // Unlike the average and attendance bands, which stay in place with zeros, the aggregate list
  // vanishes when there is no learner to set its end.
  EXPECT_TRUE(got.Aggregates.empty());
  EXPECT_EQ(got.AttendanceRecorded, 0);
  EXPECT_EQ(got.AttendanceRate, std::nullopt);
  EXPECT_EQ(got.AttendanceBands, Zeros(kAttendanceBands));
  EXPECT_EQ(got.NewLearners, 0);
}

// Runs the same learners, none with a snapshot, first without an earlier term and then with one
// whose list is empty, so that the two situations are told apart.
TEST(AnalyseClass, WithoutAnEarlierTermNobodyIsNewOrMoves) {
  std::vector<StudentSummary> current = SmallClass();
  for (auto& s : current) s.PreviousTerm.reset();
  const ClassAnalysis first = AnalyseClass(SmallSettings(), kJhs, kTerm, std::nullopt, current, {});
  EXPECT_EQ(first.PreviousTerm, std::nullopt);
  EXPECT_EQ(first.PreviousAverage, std::nullopt);
  EXPECT_EQ(first.NewLearners, 0);
  EXPECT_TRUE(first.Risers.empty());
  EXPECT_TRUE(first.Fallers.empty());
  for (const auto& s : first.Subjects) EXPECT_EQ(s.PreviousAverage, std::nullopt) << s.Subject;

  // A term before in which the class had nobody: everyone is new.
  const ClassAnalysis empty_before = AnalyseClass(SmallSettings(), kJhs, kTerm, kEarlier, current, {});
  EXPECT_EQ(empty_before.PreviousTerm, kEarlier);
  // An average over no learners last term has no value, although the term itself is reported.
  EXPECT_EQ(empty_before.PreviousAverage, std::nullopt);
  // The same learners gave 0 above; only the presence of an earlier term makes a learner without a
  // snapshot new.
  EXPECT_EQ(empty_before.NewLearners, 5);
}

TEST(AnalyseClass, NobodyWithASexRecordedHasNoGirlsOrBoysFigures) {
  std::vector<StudentSummary> current = SmallClass();
  // Clears every sex, then gives S1 a spelled-out one, which must not be matched by its first
  // letter.
  for (auto& s : current) s.Student.Sex = "";
  current[0].Student.Sex = "Female";  // only "F" and "M" count
  const ClassAnalysis got = AnalyseClass(SmallSettings(), kJhs, kTerm, kEarlier, current, {});
  EXPECT_EQ(got.Girls, 0);
  EXPECT_EQ(got.Boys, 0);
  // No value rather than 0, which would read as a real average; the subject rows follow the same
  // rule.
  EXPECT_EQ(got.GirlsAverage, std::nullopt);
  EXPECT_EQ(got.BoysAverage, std::nullopt);
  for (const auto& s : got.Subjects) {
    EXPECT_EQ(s.GirlsAverage, std::nullopt) << s.Subject;
    EXPECT_EQ(s.BoysAverage, std::nullopt) << s.Subject;
  }
}

// The grades listed follow the active system best first; a learner's grade is read off
// the line, never worked out again, and one the system does not give is "No grade".
TEST(AnalyseClass, GradeListsFollowTheActiveSystem) {
  const models::Settings defaults = models::DefaultSettings();
  const std::vector<std::string> kNumbers = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Cases are tied by index to kWant and kSystemNames below, so a new case needs an entry at the
  // same place in all three.
  static const struct {
    const char* name;
    std::string active;
    std::vector<models::ScoreBand> fixed;
    std::vector<models::PercentileBand> stanines;
  } kSystems[] = {
      {"default custom bands", models::kCustomBands, defaults.FixedBands, defaults.StanineBands},
      {"another letter case picks the custom bands", "waec stanine", defaults.FixedBands,
       defaults.StanineBands},
      {"NaCCA", models::kNaCCA, defaults.FixedBands, defaults.StanineBands},
      {"default stanines", models::kStanine, defaults.FixedBands, defaults.StanineBands},
      {"stanines given out of order, one twice",
       models::kStanine,
       defaults.FixedBands,
       {{60, 3, ""}, {30, 1, ""}, {90, 3, ""}, {45, 2, ""}}},
  };
  // Grades are listed best first and once each: the last case gives the stanines 3, 1, 3, 2 and
  // must yield 1, 2, 3.
  const std::vector<std::vector<std::string>> kWant = {
      kNumbers,
      kNumbers,
      {"Highly Proficient", "Proficient", "Approaching Proficiency", "Developing", "Beginning"},
      kNumbers,
      {"1", "2", "3"},
  };
  // The second case expects the custom bands' name, as a system name in another letter case is not
  // recognised.
  const std::vector<std::string> kSystemNames = {models::kCustomBands, models::kCustomBands, models::kNaCCA,
                                                 models::kStanine, models::kStanine};
  for (std::size_t i = 0; i < std::size(kSystems); ++i) {
    const auto& c = kSystems[i];
    // A fresh copy for each case, so that no bands or system carry over from the one before.
    models::Settings settings = defaults;
    settings.ActiveSystem = c.active;
    settings.FixedBands = c.fixed;
    settings.StanineBands = c.stanines;
    // The last listed grade twice, the first, and one the system never gives.
    const std::vector<StudentSummary> current = {
        Learner("a", "", 50, {{"French", 50, 50, kWant[i].back().c_str()}}),
        Learner("b", "", 50, {{"French", 50, 50, kWant[i].front().c_str()}}),
        Learner("c", "", 50, {{"French", 50, 50, "10"}}),
        Learner("d", "", 50, {{"French", 50, 50, kWant[i].back().c_str()}}),
    };
    const ClassAnalysis got = AnalyseClass(settings, kJhs, kTerm, std::nullopt, current, {});
    EXPECT_EQ(got.GradingSystem, kSystemNames[i]) << c.name;
    // Learner b has the first grade, a and d the last, and c has "10", which is in none of the
    // lists. That one goes into an extra entry at the end, which appears only when needed.
    std::vector<Count> want = Zeros(kWant[i]);
    want.front().Learners += 1;
    want.back().Learners += 2;
    want.push_back({"No grade", 1});
    const auto french = std::ranges::find(got.Subjects, std::string("French"), &SubjectFigures::Subject);
    // Stops the test when French is missing, since the next check reads through the iterator.
    ASSERT_NE(french, got.Subjects.end()) << c.name;
    EXPECT_EQ(Encode(french->Grades), Encode(want)) << c.name;
  }
}

// The chart runs to the sum of the two score maxima, or to 100 if that is less, in steps of ten.
// The last band also takes in its upper end, so 100 out of 100 shares a band with 90.
TEST(AnalyseClass, AverageBandsReachTheGreatestPossibleTotal) {
  static const struct {
    double class_max, exam_max;
    std::vector<double> averages;
    std::vector<Count> want;
  } kCases[] = {
      {40,
       60,
       {0, 9.9, 10, 89.9, 90, 100},
       {{"0–9.9", 2},
        {"10–19.9", 1},
        {"20–29.9", 0},
        {"30–39.9", 0},
        {"40–49.9", 0},
        {"50–59.9", 0},
        {"60–69.9", 0},
        {"70–79.9", 0},
        {"80–89.9", 1},
        {"90–100", 2}}},
      // Maxima below 100 still chart out of 100.
      {20,
       30,
       {49.9, 50},
       {{"0–9.9", 0},
        {"10–19.9", 0},
        {"20–29.9", 0},
        {"30–39.9", 0},
        {"40–49.9", 1},
        {"50–59.9", 1},
        {"60–69.9", 0},
        {"70–79.9", 0},
        {"80–89.9", 0},
        {"90–100", 0}}},
      {45,
       60,
       {99.9, 100, 105},
       {{"0–9.9", 0},
        {"10–19.9", 0},
        {"20–29.9", 0},
        {"30–39.9", 0},
        {"40–49.9", 0},
        {"50–59.9", 0},
        {"60–69.9", 0},
        {"70–79.9", 0},
        {"80–89.9", 0},
        {"90–99.9", 1},
        {"100–105", 2}}},
  };
  // With maxima of 45 and 60 the top is 105: 99.9 falls in 90–99.9, while 100 and 105 share the
  // short last band.
  for (const auto& c : kCases) {
    models::Settings settings = SmallSettings();
    settings.ClassScoreMax = c.class_max;
    settings.ExamScoreMax = c.exam_max;
    std::vector<StudentSummary> current;
    // The size before each push makes the IDs x0, x1 and so on, so no two learners share one.
    for (double a : c.averages) current.push_back(Learner("x" + std::to_string(current.size()), "", a));
    const ClassAnalysis got = AnalyseClass(settings, kJhs, kTerm, std::nullopt, current, {});
    EXPECT_EQ(Encode(got.Averages), Encode(c.want)) << c.class_max << "+" << c.exam_max;
  }
  // Maxima of 50 and 70 give a top of 120, a multiple of ten. It closes the twelfth band, 110–120,
  // instead of opening a thirteenth for 120 alone.
  models::Settings wide = SmallSettings();
  wide.ClassScoreMax = 50;
  wide.ExamScoreMax = 70;
  const ClassAnalysis got = AnalyseClass(wide, kJhs, kTerm, std::nullopt, {}, {});
  ASSERT_EQ(got.Averages.size(), 12u);
  EXPECT_EQ(got.Averages[10].Label, "100–109.9");
  EXPECT_EQ(got.Averages[11].Label, "110–120");
}

// Bands of five start at 6 and run without gaps to the one holding the largest aggregate. Smaller
// values share one band in front, present only when used: 24, 0, 6, 10, 11 and 5 put 0 and 5 there
// and keep 16–20 at zero.
TEST(AnalyseClass, AggregateBandsForJhsOnly) {
  static const struct {
    const char* name;
    const char* level;
    std::vector<std::int64_t> aggregates;
    std::vector<Count> want;
  } kCases[] = {
      {"below six and a gap",
       "JHS",
       {24, 0, 6, 10, 11, 5},
       {{"Below 6", 2}, {"6–10", 2}, {"11–15", 1}, {"16–20", 0}, {"21–25", 1}}},
      {"none below six: no such band", "JHS", {15, 6}, {{"6–10", 1}, {"11–15", 1}}},
      {"the band holding the largest ends the list",
       "JHS",
       {26},
       {{"6–10", 0}, {"11–15", 0}, {"16–20", 0}, {"21–25", 0}, {"26–30", 1}}},
      {"every aggregate below six", "JHS", {3}, {{"Below 6", 1}}},
      {"no learners", "JHS", {}, {}},
      {"primary", "Primary", {12}, {}},
      {"kindergarten", "Kindergarten", {12}, {}},
  };
  for (const auto& c : kCases) {
    std::vector<StudentSummary> current;
    for (auto a : c.aggregates)
      current.push_back(Standing(Learner("x" + std::to_string(current.size()), "", 50), 1, a));
    // The settings stay the same throughout; the level in the class alone decides whether there
    // are bands, so 12 in a primary class yields none.
    const ClassAnalysis got =
        AnalyseClass(SmallSettings(), {"Any", c.level, "", ""}, kTerm, std::nullopt, current, {});
    EXPECT_EQ(Encode(got.Aggregates), Encode(c.want)) << c.name;
  }
}

TEST(AnalyseClass, AttendanceBandsByEachLearnersOwnRate) {
  // Zero open days means not recorded, even with 5 days present, while 0 of 10 is a recorded 0%.
  // The bands use the unrounded rate: 149 of 200 is 74.5% and stays in 50–74%, and 179 of 200 is
  // 89.5% and stays below 90.
  static const struct {
    std::int64_t present, open;
    const char* band;  // nullptr: not recorded
  } kCases[] = {
      {0, 0, nullptr},      {5, 0, nullptr},    {0, 10, "Below 50%"},  {49, 100, "Below 50%"},
      {50, 100, "50–74%"},  {1, 2, "50–74%"},   {74, 100, "50–74%"},   {149, 200, "50–74%"},
      {75, 100, "75–89%"},  {3, 4, "75–89%"},   {89, 100, "75–89%"},   {179, 200, "75–89%"},
      {90, 100, "90–100%"}, {9, 10, "90–100%"}, {100, 100, "90–100%"},
  };
  std::vector<StudentSummary> current;
  std::vector<Count> want = Zeros(kAttendanceBands);
  std::int64_t present = 0, open = 0, recorded = 0;
  for (const auto& c : kCases) {
    // Each learner is analysed alone through a view of the newest element, which is finished with
    // before the next push_back can move the elements, and stays in the list for the joint check
    // at the end.
    current.push_back(
        WithAttendance(Learner("x" + std::to_string(current.size()), "", 50), c.present, c.open));
    // Each case alone lands in its band.
    const ClassAnalysis one =
        AnalyseClass(SmallSettings(), kJhs, kTerm, std::nullopt, {&current.back(), 1}, {});
    std::vector<Count> alone = Zeros(kAttendanceBands);
    if (c.band != nullptr) {
      // The result of find is used unchecked, so a band named in the table must be spelled exactly
      // as in kAttendanceBands.
      std::ranges::find(alone, std::string(c.band), &Count::Label)->Learners = 1;
      std::ranges::find(want, std::string(c.band), &Count::Label)->Learners += 1;
      present += c.present;
      open += c.open;
      ++recorded;
    }
    EXPECT_EQ(Encode(one.AttendanceBands), Encode(alone)) << c.present << " of " << c.open;
    EXPECT_EQ(one.AttendanceRecorded, c.band != nullptr ? 1 : 0) << c.present << " of " << c.open;
  }
  const ClassAnalysis got = AnalyseClass(SmallSettings(), kJhs, kTerm, std::nullopt, current, {});
  EXPECT_EQ(Encode(got.AttendanceBands), Encode(want));
  // Two of the 15 cases have no open days and drop out.
  EXPECT_EQ(got.AttendanceRecorded, 13);
  // 868 days present of 1,126 open: 77.09%.
  ASSERT_EQ(present, 868);
  // A change to the table's days stops the test here, before the rate worked out by hand is
  // compared with a sum it no longer fits.
  ASSERT_EQ(open, 1126);
  EXPECT_EQ(got.AttendanceRate, 77.1);
}

// Risers by the largest rise, fallers by the largest fall; equal changes by places
// moved the same way, then by ID; five at most.
TEST(AnalyseClass, MoversInOrderFiveAtMost) {
  struct Move {
    const char* id;
    double average;
    std::int64_t position;
    double before;
    std::int64_t position_before;
  };
  // Three learners tie at -0.1 for the last place among the fallers. F0 went up a place and so
  // ranks behind F5 and F6, which did not move; F5 then wins by ID.
  static const Move kMoves[] = {
      {"F0", 52.9, 9, 53.0, 10},   // -0.1, one place up
      {"F1", 35.0, 13, 50.5, 10},  // -15.5, three places down
      {"F2", 36.0, 12, 51.5, 9},   // -15.5, three places down
      {"F3", 30.0, 14, 45.5, 10},  // -15.5, four places down
      {"F4", 39.0, 11, 40.0, 11},  // -1
      {"F5", 44.9, 10, 45.0, 10},  // -0.1
      {"F6", 46.9, 10, 47.0, 10},  // -0.1
      {"R0", 80.1, 1, 80.0, 1},    // +0.1
      {"R1", 55.0, 7, 45.0, 9},    // +10, two places up
      {"R2", 70.0, 3, 60.0, 5},    // +10, two places up
      {"R3", 60.0, 5, 50.0, 8},    // +10, three places up
      {"R4", 65.0, 4, 62.5, 4},    // +2.5
      {"R5", 50.3, 8, 50.0, 8},    // +0.3
      {"R9", 72.0, 2, 60.0, 6},    // +12
      {"Z0", 40.0, 11, 40.0, 11},  // no change
  };
  std::vector<StudentSummary> current;
  for (const auto& m : kMoves)
    current.push_back(
        Before(Standing(Learner(m.id, "", m.average), m.position, 0), m.before, m.position_before));
  current.push_back(Learner("N1", "", 60));  // new this term

  // The list of last term's summaries is empty on purpose: changes and places come from the
  // snapshots that Before set.
  const ClassAnalysis got = AnalyseClass(SmallSettings(), kJhs, kTerm, kEarlier, current, {});
  const auto ids = [](const std::vector<Mover>& movers) {
    std::vector<std::string> out;
    for (const auto& m : movers) out.push_back(m.StudentID);
    return out;
  };
  // R5 and R0 also rose but fall outside the five; Z0, unchanged, belongs to neither list.
  EXPECT_EQ(ids(got.Risers), (std::vector<std::string>{"R9", "R3", "R1", "R2", "R4"}));
  EXPECT_EQ(ids(got.Fallers), (std::vector<std::string>{"F3", "F1", "F2", "F4", "F5"}));
  // Only N1 has no snapshot; Z0 has one and is not new despite appearing in no list.
  EXPECT_EQ(got.NewLearners, 1);
  EXPECT_EQ(Encode(got.Risers[1]), Encode(Mover{"R3", "Learner R3", 60, 50, 10, 5, 8, 3}));
  // In floating point 44.9 - 45 is not exactly -0.1, so the match relies on rounding the change.
  EXPECT_EQ(Encode(got.Fallers[4]), Encode(Mover{"F5", "Learner F5", 44.9, 45, -0.1, 10, 10, 0}));
  EXPECT_EQ(got.Risers[4].AverageChange, 2.5);
}

// A learner is covered when every subject on the level's list is among their lines. The order does
// not matter, as c shows, nor do extra subjects such as a's Art.
TEST(SummariseClass, CoverageCountsTheLevelsSubjects) {
  const models::Settings settings = SmallSettings();
  const std::vector<StudentSummary> current = {
      WithAttendance(Learner("a", "", 61.25,
                             {{"English Language", 70, 0, ""},
                              {"Mathematics", 60, 0, ""},
                              {"French", 50, 0, ""},
                              {"Science", 65, 0, ""},
                              {"Art", 40, 0, ""}}),
                     9, 10),
      Learner("b", "", 50,
              {{"English Language", 50, 0, ""}, {"Mathematics", 50, 0, ""}, {"French", 50, 0, ""}}),
      WithAttendance(Learner("c", "", 40,
                             {{"Science", 40, 0, ""},
                              {"French", 40, 0, ""},
                              {"Mathematics", 40, 0, ""},
                              {"English Language", 40, 0, ""}}),
                     5, 10),
  };
  // a and c have every listed subject, b lacks Science: 2 of 3.
  EXPECT_EQ(Encode(SummariseClass(settings, kJhs, current)),
            Encode(ClassFigures{"JHS 2A", "JHS", 3, 50.4, 70, 2, 66.7}));
  // A level without a subject list: every learner is covered.
  for (const char* level : {"Kindergarten", "Nursery"}) {
    // Only Kindergarten's list is emptied; Nursery is looked up in the settings as they stand.
    models::Settings without = settings;
    for (auto& l : without.LevelSubjects) {
      if (l.Level == "Kindergarten") l.Subjects = std::vector<std::string>{};
    }
    const ClassFigures f = SummariseClass(without, {"KG 1", level, "", ""}, current);
    EXPECT_EQ(f.FullyCovered, 3) << level;
    EXPECT_EQ(f.CoveredShare, 100) << level;
  }
  // With no learners the covered share is 0, not the 100 of a level without a list, and attendance
  // has no value.
  EXPECT_EQ(Encode(SummariseClass(settings, kJhs, {})),
            Encode(ClassFigures{"JHS 2A", "JHS", 0, 0, std::nullopt, 0, 0}));
}

// Only a and d have open days, so b and c count towards the average but not towards attendance.
TEST(SummariseSchool, FiguresOverEveryLearner) {
  const std::vector<StudentSummary> all = {WithAttendance(Learner("a", "", 70.5), 30, 40),
                                           WithAttendance(Learner("b", "", 48.3), 0, 0), Learner("c", "", 60),
                                           WithAttendance(Learner("d", "", 55.1), 35, 40)};
  EXPECT_EQ(Encode(SummariseTerm(kEarlier, all)),
            Encode(TermAverage{kEarlier.Key, "2025/2026", "Term 1", 4, 58.5}));  // 233.9 / 4 = 58.475
  // A term without learners still gives a row with its names, at an average of 0.
  EXPECT_EQ(Encode(SummariseTerm(kEarlier, {})),
            Encode(TermAverage{kEarlier.Key, "2025/2026", "Term 1", 0, 0}));

  // These rows must come back unchanged. The term row's 2 learners and average of 50 differ from
  // the school's 4 and 58.5, which shows that the school's figures are taken from the learners.
  const std::vector<ClassFigures> classes = {{"JHS 1", "JHS", 4, 58.5, 81.3, 4, 100}};
  const std::vector<TermAverage> terms = {{kEarlier.Key, "2025/2026", "Term 1", 2, 50}};
  // 65 of 80 days: 81.25%.
  EXPECT_EQ(Encode(SummariseSchool(kTerm, all, classes, terms)),
            Encode(SchoolAnalysis{kTerm, 4, 58.5, 81.3, classes, terms}));
  // Without recorded days the rate has no value, so it cannot be mistaken for 0%.
  EXPECT_EQ(SummariseSchool(kTerm, {}, {}, {}).AttendanceRate, std::nullopt);
}

}  // namespace
}  // namespace ruro::analysis
