/*
 * Pins down how a score or a class rank becomes a grade and remark. Score-based systems take the
 * first band holding the score and, failing that, the band with the highest MinScore below it; a
 * score under every band yields an empty Graded. The rank-based system turns rank and class size
 * into a percentage and counts the bands whose CumPercent it passes. Choose picks one system from
 * Settings by exact name, and the last test checks that it also hands over that system's own
 * bands.
 */
#include "grading/grading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ruro::grading {
namespace {

using models::ScoreBand;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ScoreBasedGrade, DefaultCustomBands) {
  const FixedBandsSystem system(models::DefaultSettings().FixedBands);
  static const struct {
    double score;
    Graded want;
  } kCases[] = {
      {0, {"9", "Fail"}},       {39, {"9", "Fail"}},       {40, {"8", "Pass"}},      {44, {"8", "Pass"}},
      {54, {"6", "Credit"}},    {69, {"3", "Good"}},       {70, {"2", "Very Good"}}, {79, {"2", "Very Good"}},
      {80, {"1", "Excellent"}}, {100, {"1", "Excellent"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(system.Grade(c.score), c.want) << c.score;
}

// A total with a fraction between two whole-number bands keeps the lower band's grade
// instead of falling through to an empty grade.
TEST(ScoreBasedGrade, GapBetweenBandsTakesTheBandBelow) {
  const FixedBandsSystem custom(models::DefaultSettings().FixedBands);
  const NaCCASystem nacca(models::DefaultSettings().NaCCABands);
  static const struct {
    double score;
    Graded custom, nacca;
  } kCases[] = {
      {39.5, {"9", "Fail"}, {"Beginning", "Shows minimal understanding of expected competencies"}},
      {39.99, {"9", "Fail"}, {"Beginning", "Shows minimal understanding of expected competencies"}},
      {69.5, {"3", "Good"}, {"Approaching Proficiency", "Close to meeting expected competencies"}},
      {79.5, {"2", "Very Good"}, {"Proficient", "Meets expected competencies confidently"}},
      {84.5, {"1", "Excellent"}, {"Proficient", "Meets expected competencies confidently"}},
      // Above the top band is past its MinScore too.
      {100.5, {"1", "Excellent"}, {"Highly Proficient", "Exceeds expected competencies"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(custom.Grade(c.score), c.custom) << c.score;
    EXPECT_EQ(nacca.Grade(c.score), c.nacca) << c.score;
  }
}

TEST(ScoreBasedGrade, BelowEveryBandOrNaNGetsNothing) {
  // The lowest band starts at 40, so even 39.99 has no band below it to fall back on.
  const std::vector<ScoreBand> from40 = {{40, 59, "C", "c"}, {60, 100, "A", "a"}};
  for (double score : {39.99, 0.0, -1.0, -std::numeric_limits<double>::infinity(), kNaN}) {
    EXPECT_EQ(FixedBandsSystem(from40).Grade(score), Graded{}) << score;
    EXPECT_EQ(NaCCASystem(from40).Grade(score), Graded{}) << score;
    // An empty grade goes with a null pointer here, so callers of FindBand must check before
    // dereferencing.
    EXPECT_EQ(FindBand(from40, score), nullptr) << score;
  }
  EXPECT_EQ(FixedBandsSystem(models::DefaultSettings().FixedBands).Grade(-0.5), Graded{});
  EXPECT_EQ(FixedBandsSystem(models::DefaultSettings().FixedBands).Grade(kNaN), Graded{});
}

TEST(ScoreBasedGrade, EmptyBandListGradesNothing) {
  for (double score : {0.0, 50.0, 100.0}) {
    EXPECT_EQ(FixedBandsSystem({}).Grade(score), Graded{}) << score;
    EXPECT_EQ(NaCCASystem({}).Grade(score), Graded{}) << score;
  }
}

TEST(FindBand, FirstHoldingBandWinsOverlaps) {
  // 50 lies in both bands and goes to B, the one listed first; 50.5 is only in the second.
  const std::vector<ScoreBand> halves = {{0, 50, "B", "b"}, {50, 100, "A", "a"}};
  EXPECT_EQ(FindBand(halves, 50)->Grade, "B");
  EXPECT_EQ(FindBand(halves, 50.5)->Grade, "A");

  // A holding band wins even when a band closer below exists: the gap rule only
  // applies when no band holds the score.
  const std::vector<ScoreBand> nested = {{0, 100, "wide", ""}, {10, 20, "narrow", ""}};
  for (double score : {15.0, 50.0}) EXPECT_EQ(FindBand(nested, score)->Grade, "wide") << score;
}

// Only bands starting at or below the score compete in a gap, and the highest MinScore wins. For
// 79.5 that is the band from 45, not the nearer one from 80; for 39.5 two bands start at 0 and the
// earlier listed, 9, is taken.
TEST(FindBand, GapRuleGoesByMinScoreNotListOrder) {
  const std::vector<ScoreBand> shuffled = {
      {80, 100, "1", ""}, {0, 39, "9", ""}, {40, 44, "8", ""}, {45, 49, "7", ""}, {0, 10, "z", ""}};
  static const struct {
    double score;
    const char* want;
  } kCases[] = {{39.5, "9"}, {44.5, "8"}, {49.5, "7"}, {79.5, "7"}, {100.5, "1"}};
  for (const auto& c : kCases) {
    const ScoreBand* band = FindBand(shuffled, c.score);
    ASSERT_NE(band, nullptr) << c.score;
    EXPECT_EQ(band->Grade, c.want) << c.score;
  }
  // Two bands start at the same mark below the score: the earlier one.
  const std::vector<ScoreBand> sameStart = {{0, 10, "first", ""}, {0, 20, "second", ""}};
  EXPECT_EQ(FindBand(sameStart, 25)->Grade, "first");
}

// The percentage is rank / size * 100, and the grade is one more than the number of bands it
// passes. 1 of 20 is 5, past the first band, so grade 2; 1 of 30 is about 3.3 and gets 1. In a
// class of one, rank 1 is 100 percent, hence grade 9.
TEST(StanineGradeByRank, DefaultBands) {
  const StanineSystem system(models::DefaultSettings().StanineBands);
  static const struct {
    std::int64_t rank, size;
    Graded want;
  } kCases[] = {
      {1, 30, {"1", "Excellent"}},  {2, 30, {"2", "Very Good"}},      {1, 20, {"2", "Very Good"}},
      {3, 25, {"3", "Good"}},       {30, 30, {"9", "Failed"}},        {1, 1, {"9", "Failed"}},
      {4, 100, {"1", "Excellent"}},  // p equal to a CumPercent does not pass that band
      {5, 100, {"2", "Very Good"}}, {40, 100, {"4", "High Average"}}, {41, 100, {"5", "Average"}},
      {0, 30, {"1", "Excellent"}},  {2, 4, {"5", "Average"}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(system.GradeByRank(c.rank, c.size), c.want) << c.rank << " of " << c.size;
}

TEST(StanineGradeByRank, EmptyClassGradesNothing) {
  const StanineSystem system(models::DefaultSettings().StanineBands);
  // A class size of zero or less gives no usable percentage, so the result is empty rather than a
  // grade.
  EXPECT_EQ(system.GradeByRank(1, 0), Graded{});
  EXPECT_EQ(system.GradeByRank(1, -3), Graded{});
}

TEST(StanineGradeByRank, CustomBands) {
  // Bands stopping below 100: the last ranks pass all of them and get a grade no band
  // has, so no remark.
  const StanineSystem short3({{30, 1, "top"}, {60, 2, "middle"}, {90, 3, "low"}});
  // 20 of 20 is 100 and passes 30, 60 and 90, so the grade is 3 + 1 = 4. The extra parentheses
  // keep the comma in the braces from splitting the macro arguments.
  EXPECT_EQ(short3.GradeByRank(20, 20), (Graded{"4", ""}));
  EXPECT_EQ(short3.GradeByRank(10, 20), (Graded{"2", "middle"}));

  // Unsorted bands are all counted; the remark comes from the first band with the grade.
  const StanineSystem unsorted({{60, 2, "second"}, {30, 1, "first"}, {90, 2, "duplicate"}});
  // 8 of 20 is 40, which passes only the 30, though that band is listed second. Grade 2 then
  // matches two bands.
  EXPECT_EQ(unsorted.GradeByRank(8, 20), (Graded{"2", "second"}));

  // With no bands none is passed, so the count gives 1 and no remark is found.
  EXPECT_EQ(StanineSystem({}).GradeByRank(5, 10), (Graded{"1", ""}));
}

// An unknown, empty, differently cased or space-padded name falls back to the custom bands instead
// of failing.
TEST(Choose, PicksBySystemNameExactly) {
  const models::Settings defaults = models::DefaultSettings();
  static const struct {
    const char* active;
    std::string_view name;
    bool byScore;
  } kCases[] = {
      {"Custom Score Bands", models::kCustomBands, true},
      {"NaCCA Competency Levels", models::kNaCCA, true},
      {"WAEC Stanine", models::kStanine, false},
      {"", models::kCustomBands, true},
      {"waec stanine", models::kCustomBands, true},
      {"WAEC Stanine ", models::kCustomBands, true},
      {"NaCCA competency levels", models::kCustomBands, true},
  };
  for (const auto& c : kCases) {
    models::Settings s = defaults;
    s.ActiveSystem = c.active;
    const ActiveSystem active = Choose(s);
    EXPECT_EQ(active.Name(), c.name) << c.active;
    // Exactly one of the two pointers is set, so a null test tells the kind of system.
    EXPECT_EQ(active.ScoreBased() != nullptr, c.byScore) << c.active;
    EXPECT_EQ(active.PercentileBased() != nullptr, !c.byScore) << c.active;
  }
}

TEST(Choose, GradesWithTheChosenSystemsBands) {
  models::Settings s = models::DefaultSettings();
  // One catch-all band per system, each with its own label, shows from the result whose bands were
  // used.
  s.FixedBands = {{0, 100, "custom", ""}};
  s.NaCCABands = {{0, 100, "nacca", ""}};
  s.StanineBands = {{100, 1, "stanine"}};

  s.ActiveSystem = "Something Else";
  EXPECT_EQ(Choose(s).ScoreBased()->Grade(50).Grade, "custom");
  s.ActiveSystem = models::kNaCCA;
  EXPECT_EQ(Choose(s).ScoreBased()->Grade(50).Grade, "nacca");
  EXPECT_EQ(Choose(s).ScoreBased()->Name(), models::kNaCCA);
  s.ActiveSystem = models::kStanine;
  // 1 of 1 is 100, which equals the band's CumPercent and so does not pass it: grade 1, which
  // carries this band's remark.
  EXPECT_EQ(Choose(s).PercentileBased()->GradeByRank(1, 1).Remark, "stanine");
  EXPECT_EQ(Choose(s).PercentileBased()->Name(), models::kStanine);
}

}  // namespace
}  // namespace ruro::grading
