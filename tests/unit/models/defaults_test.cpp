/*
 * Pins the values that DefaultSettings() hands out and the way Settings::SubjectsForLevel() looks
 * up a level. The lookup tests mostly run on the defaults, so a changed default subject list shows
 * up in both groups. Lists that are absent and lists that are empty count as different throughout,
 * which is why the checks use has_value() as well as sizes.
 */
#include <gtest/gtest.h>

#include "models/models.hpp"

namespace ruro::models {
namespace {

using Names = std::vector<std::string>;

TEST(DefaultSettings, LevelSubjectsFollowKnownLevels) {
  const Settings s = DefaultSettings();
  // The loop below indexes both lists with the same i, so the sizes must agree before it starts.
  ASSERT_EQ(s.LevelSubjects.size(), KnownLevels().size());
  for (std::size_t i = 0; i < KnownLevels().size(); ++i)
    EXPECT_EQ(s.LevelSubjects[i].Level, KnownLevels()[i]);
  EXPECT_EQ(KnownLevels(), (std::vector<Level>{"Kindergarten", "Primary", "JHS"}));
}

TEST(DefaultSettings, BandsAndMaxima) {
  const Settings s = DefaultSettings();
  EXPECT_EQ(s.School, (SchoolInfo{"Your School Name", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(s.ClassScoreMax, 40);
  EXPECT_EQ(s.ExamScoreMax, 60);
  EXPECT_EQ(s.PromotionMinAverage, 40);
  EXPECT_EQ(s.ActiveSystem, "Custom Score Bands");
  // front() and back() on an empty list are undefined, so a wrong size has to end the test here.
  ASSERT_EQ(s.FixedBands.size(), 9u);
  EXPECT_EQ(s.FixedBands.front(), (ScoreBand{0, 39, "9", "Fail"}));
  EXPECT_EQ(s.FixedBands.back(), (ScoreBand{80, 100, "1", "Excellent"}));
  ASSERT_EQ(s.NaCCABands.size(), 5u);
  EXPECT_EQ(s.NaCCABands[3], (ScoreBand{70, 84, "Proficient", "Meets expected competencies confidently"}));
  ASSERT_EQ(s.StanineBands.size(), 9u);
  // Grades run 1 to 9 in list order, and each cumulative percentage must be strictly above the one
  // before. Together with the final 100 below, this makes the bands cover the whole class without
  // a band of zero width.
  for (std::size_t i = 0; i < s.StanineBands.size(); ++i) {
    EXPECT_EQ(s.StanineBands[i].Grade, static_cast<std::int64_t>(i + 1));
    if (i > 0) {
      EXPECT_GT(s.StanineBands[i].CumPercent, s.StanineBands[i - 1].CumPercent);
    }
  }
  EXPECT_EQ(s.StanineBands.back().CumPercent, 100);
  // Subjects and CoreSubjects start out absent, not empty, whereas Classes is a plain list that
  // starts empty.
  EXPECT_FALSE(s.Subjects.has_value());
  EXPECT_FALSE(s.CoreSubjects.has_value());
  EXPECT_TRUE(s.Classes.empty());
}

// Changes one copy at three depths: a string inside a band, a list inside an optional, and a
// top-level list. If calls shared storage, the JHS list would show 11 subjects instead of 10 and
// the later checks would fail.
TEST(DefaultSettings, EveryCallReturnsFreshLists) {
  Settings first = DefaultSettings();
  first.FixedBands[0].Grade = "changed";
  first.LevelSubjects[2].Subjects->push_back("Extra");
  first.Classes.push_back({"JHS 1", "JHS", "", ""});
  EXPECT_EQ(DefaultSettings().FixedBands[0].Grade, "9");
  EXPECT_EQ(DefaultSettings().LevelSubjects[2].Subjects->size(), 10u);
  EXPECT_TRUE(DefaultSettings().Classes.empty());
}

TEST(SubjectsForLevel, PicksTheExactLevel) {
  const Settings s = DefaultSettings();
  struct Case {
    Level level;
    std::size_t subjects;
    // nullopt means that the level must have no core list at all, which is different from a core
    // list of size 0.
    std::optional<std::size_t> core;
  } cases[] = {{"Kindergarten", 5, std::nullopt}, {"Primary", 9, std::nullopt}, {"JHS", 10, 4}};
  for (const auto& c : cases) {
    const LevelSubjects got = s.SubjectsForLevel(c.level);
    EXPECT_EQ(got.Level, c.level);
    ASSERT_TRUE(got.Subjects.has_value()) << c.level;
    EXPECT_EQ(got.Subjects->size(), c.subjects) << c.level;
    EXPECT_EQ(got.CoreSubjects.has_value(), c.core.has_value()) << c.level;
    // Both sides are tested because the EXPECT above doesn't stop the test when they disagree, and
    // dereferencing an empty optional is undefined.
    if (got.CoreSubjects && c.core) {
      EXPECT_EQ(got.CoreSubjects->size(), *c.core) << c.level;
    }
  }
  const LevelSubjects jhs = s.SubjectsForLevel("JHS");
  EXPECT_EQ(*jhs.Subjects, (Names{"English Language", "Mathematics", "Integrated Science", "Social Studies",
                                  "R.M.E.", "Career Technology", "Creative Arts & Design", "French",
                                  "Ghanaian Language", "Computing/ICT"}));
  EXPECT_EQ(*jhs.CoreSubjects,
            (Names{"English Language", "Mathematics", "Integrated Science", "Social Studies"}));
}

// The match is exact: case and surrounding spaces count, so "jhs" and "JHS " both miss. A miss is
// no error; the result carries the requested name with both lists absent, and a Settings with no
// levels behaves the same way.
TEST(SubjectsForLevel, NoMatchGivesTheLevelWithAbsentLists) {
  const Settings s = DefaultSettings();
  for (const char* level : {"jhs", "", "Nursery", "JHS ", " JHS"}) {
    EXPECT_EQ(s.SubjectsForLevel(level), (LevelSubjects{Level(level), std::nullopt, std::nullopt}))
        << '"' << level << '"';
  }
  EXPECT_EQ(Settings{}.SubjectsForLevel("JHS"), (LevelSubjects{"JHS", std::nullopt, std::nullopt}));
}

// The two JHS entries differ in both lists, so a result that merged them or took the later one
// would be noticed.
TEST(SubjectsForLevel, FirstOfDuplicateLevelsWins) {
  Settings s;
  s.LevelSubjects = {{"Primary", Names{"P"}, std::nullopt},
                     {"JHS", Names{"First"}, Names{"First"}},
                     {"JHS", Names{"Second"}, std::nullopt}};
  EXPECT_EQ(s.SubjectsForLevel("JHS"), (LevelSubjects{"JHS", Names{"First"}, Names{"First"}}));
}

}  // namespace
}  // namespace ruro::models
