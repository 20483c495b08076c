/*
 * Checks the single steps behind a summary without running the whole build: rounding, ranking,
 * statistics per subject, the numeric grade from bands, and the aggregate. Most tests are tables
 * of inputs and wanted results. Those for ranking and subject statistics also cover input order
 * and repeated records.
 */
#include "summary/steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "fixture.hpp"
#include "summary/summary.hpp"

namespace ruro::summary {
namespace {

// Quarters such as 72.25 are exact in binary, so these are true ties: up to 72.3, and away from
// zero to -72.3.
TEST(Round1, HalvesAwayFromZero) {
  static const struct {
    double in, want;
  } kCases[] = {
      {72.25, 72.3}, {72.24, 72.2}, {71.25, 71.3}, {71.3, 71.3},  {-72.25, -72.3},
      {39.5, 39.5},  {0, 0},        {100, 100},    {66.25, 66.3}, {470.0 / 7, 67.1},
  };
  for (const auto& c : kCases) EXPECT_EQ(round1(c.in), c.want) << c.in;
}

TEST(Rank, EqualValuesShareAndSkip) {
  std::vector<double> totals = {85, 70, 90, 85};
  // Captures totals by reference, so the second call below ranks against the sorted list. A
  // position is one more than the number of larger values: both 85s are 2nd, and 70, with three
  // above it, is 4th.
  const auto positions = [&] {
    std::vector<std::int64_t> out;
    for (double t : {90.0, 85.0, 70.0}) out.push_back(rank(t, totals));
    return out;
  };
  EXPECT_EQ(positions(), (std::vector<std::int64_t>{1, 2, 4}));
  std::sort(totals.begin(), totals.end());
  EXPECT_EQ(positions(), (std::vector<std::int64_t>{1, 2, 4}));
  // Nothing is larger in an empty list, so the position is 1.
  EXPECT_EQ(rank(50, {}), 1);
}

TEST(PerSubjectStats, MeanSizeAndPositionsPerSubject) {
  const std::vector<models::ScoreRecord> records = {
      testing::Rec("a", "Mathematics", 50), testing::Rec("b", "Mathematics", 60),
      testing::Rec("a", "Mathematics", 70),  // a second record for a: the later position stays
      testing::Rec("a", "French", 40)};
  RecordsBySubject bySubject;
  // The map keeps pointers into records, which must therefore outlive it and not grow.
  for (const auto& r : records) bySubject[r.Subject].push_back(&r);

  const auto stats = perSubjectStats(bySubject);
  ASSERT_EQ(stats.size(), 2u);
  const auto& maths = stats.at("Mathematics");
  // The size counts records, not learners. The mean is (50 + 60 + 70) / 3 = 60, and a's 3rd place
  // for 50 is replaced by 1st for 70.
  EXPECT_EQ(maths.GroupSize, 3);
  EXPECT_EQ(maths.Mean, 60);
  EXPECT_EQ(maths.Positions.at("a"), 1);
  EXPECT_EQ(maths.Positions.at("b"), 2);
  EXPECT_EQ(stats.at("French").Positions.at("a"), 1);
  EXPECT_EQ(stats.at("French").Mean, 40);
}

// One band covers 0 to 100, so a total of 50 finds it and just the reading of its grade text is
// under test. A single sign is allowed; blanks, other characters or a number too large for 64 bits
// give 0.
TEST(FixedNumericGrade, ReadsTheBandGradeAsAnInteger) {
  static const struct {
    const char* grade;
    std::int64_t want;
  } kCases[] = {
      {"7", 7}, {"+7", 7}, {"-2", -2}, {"0", 0},   {"007", 7},
      {"A", 0}, {"", 0},   {"7a", 0},  {" 7", 0},  {"7 ", 0},
      {"+", 0}, {"-", 0},  {"+-7", 0}, {"1.0", 0}, {"99999999999999999999", 0},
  };
  for (const auto& c : kCases) {
    const std::vector<models::ScoreBand> bands = {{0, 100, c.grade, ""}};
    EXPECT_EQ(fixedNumericGrade(bands, 50), c.want) << '"' << c.grade << '"';
  }
}

// 39.5 lies above the band ending at 39 and below the one starting at 40, and takes the lower,
// grade 9. A total under all bands, or NaN, gives 0.
TEST(FixedNumericGrade, GapsTakeTheBandBelow) {
  const auto bands = models::DefaultSettings().FixedBands;
  static const struct {
    double total;
    std::int64_t want;
  } kCases[] = {
      {0, 9},    {39, 9},   {39.5, 9}, {40, 8},   {44.5, 8},
      {69.5, 3}, {79.9, 2}, {100, 1},  {-0.5, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(fixedNumericGrade(bands, c.total), c.want) << c.total;
  EXPECT_EQ(fixedNumericGrade({}, 50), 0);
}

// Second case: 1 + 2 + 3 + 4 = 10 for the core, plus 1 and 2 as the smallest others, makes 13.
TEST(SumBestAggregate, CoreSumPlusTwoSmallestOthers) {
  static const struct {
    std::vector<std::int64_t> core, other;
    std::int64_t want;
  } kCases[] = {
      {{}, {}, 0},
      {{1, 2, 3, 4}, {6, 1, 7, 9, 2, 8}, 13},
      {{1, 1, 1, 1}, {1, 1}, 6},
      {{9, 9, 9, 9}, {9, 9, 9}, 54},
      {{2}, {5}, 7},       // one other subject counts alone
      {{}, {4, 3, 0}, 3},  // a numeric grade of 0 is the smallest
      {{3, 4}, {}, 7},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sumBestAggregate(c.core, c.other), c.want)
        << ::testing::PrintToString(c.core) << " + " << ::testing::PrintToString(c.other);
  }
}

}  // namespace
}  // namespace ruro::summary
