/*
 * Tests that the school configuration survives saving and reading, and pins down where the two
 * differ. A read of a fresh database stores and returns the defaults; later reads rebuild the
 * settings from the tables, which turns absent lists into empty ones. A save replaces the whole
 * configuration and either succeeds fully or changes nothing. AsReadBack models the differences,
 * so tests can compare a read with what was saved instead of spelling out each field.
 */
#include <algorithm>
#include <functional>

#include "store_fixture.hpp"

namespace ruro::store::testing {
namespace {

using List = std::vector<std::string>;

// What a read returns after a save of s: the working lists absent, exactly the
// three known levels, absent lists read back empty, and no core name outside its
// level's subjects.
models::Settings AsReadBack(models::Settings s) {
  s.Subjects.reset();
  s.CoreSubjects.reset();
  std::vector<models::LevelSubjects> levels;
  for (const auto& level : models::KnownLevels()) {
    // Walking the known levels, not the saved ones, fixes the order and drops unknown levels,
    // whatever order the caller used.
    auto entry = s.SubjectsForLevel(level);
    List subjects = entry.Subjects.value_or(List{});
    List core;
    // Looping over the subjects, not the core list, gives the core names in subject order and
    // drops any that are not subjects. Subjects A, B, C with core C, A give A, C.
    for (const auto& name : subjects) {
      if (entry.CoreSubjects && std::ranges::find(*entry.CoreSubjects, name) != entry.CoreSubjects->end()) {
        core.push_back(name);
      }
    }
    levels.push_back({level, subjects, core});
  }
  s.LevelSubjects = levels;
  for (auto& c : s.Classes) {
    // A class saved with a blank level is read back as JHS.
    if (c.Level.empty()) c.Level = "JHS";
  }
  return s;
}

TEST_F(StoreTest, FirstReadStoresTheDefaultsAndTheSecondReadsThemBack) {
  auto first = db_->GetSettings();
  ASSERT_TRUE(first) << first.error().message();
  const models::Settings defaults = models::DefaultSettings();
  EXPECT_EQ(*first, defaults);
  // The first read hands back the defaults as they are, with this core list still absent; the
  // second read below comes from the tables and finds an empty list instead.
  EXPECT_FALSE(first->LevelSubjects[0].CoreSubjects.has_value());
  EXPECT_FALSE(first->Subjects.has_value());

  auto second = db_->GetSettings();
  ASSERT_TRUE(second) << second.error().message();
  models::Settings want = defaults;
  want.LevelSubjects[0].CoreSubjects = List{};  // Kindergarten
  want.LevelSubjects[1].CoreSubjects = List{};  // Primary
  EXPECT_EQ(*second, want);
  EXPECT_FALSE(second->Subjects.has_value());
  EXPECT_FALSE(second->CoreSubjects.has_value());

  // What was read saves back unchanged.
  ASSERT_TRUE(db_->SaveSettings(*second));
  auto third = db_->GetSettings();
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, *second);
}

TEST_F(StoreTest, SaveReplacesTheWholeConfiguration) {
  models::Settings s;
  // Quotes, a percent sign, a backslash, non-ASCII letters and an emoji must all come back exactly
  // as saved.
  s.School = {"St. Mary's \"Ɛ\" School",
              "Knowledge is 100% power",
              "P.O. Box 5\\Kumasi",
              "+233 20 000 0000",
              "GES — Ashanti",
              "/logo.png",
              "Mr Ɔsei 🎓",
              "/sig.png",
              "/stamp.png"};
  s.ClassScoreMax = 30.5;
  s.ExamScoreMax = 69.5;
  s.ActiveSystem = "NaCCA Competency Levels";
  s.FixedBands = {{0, 49.5, "F", "Fail"}, {49.5, 100, "A", "Pass"}};
  s.NaCCABands = {{0, 100, "B", "All"}};
  s.StanineBands = {{50, 1, "Top half"}, {100, 2, "Bottom half"}};
  // JHS is listed before Primary and Kindergarten is left out, so the read has to restore the
  // known order and fill the gap with empty lists.
  s.LevelSubjects = {{"JHS", List{"French", "Mathematics"}, List{"Mathematics"}},
                     {"Primary", List{"Numeracy"}, std::nullopt}};
  s.Classes = {{"JHS 1", "JHS", "Mrs Boateng", "/t1.png"}, {"B1", "Primary", "Mr Asante", ""}};
  s.PromotionMinAverage = 45;
  // This read puts the defaults into the tables first, so the save has to replace existing rows,
  // not just fill empty tables.
  ASSERT_TRUE(db_->GetSettings());
  ASSERT_TRUE(db_->SaveSettings(s));

  auto got = db_->GetSettings();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, AsReadBack(s));
  // Checked against literal values as well, so that the level missing from the save does not rest
  // on the helper alone.
  EXPECT_EQ(got->LevelSubjects[0], (models::LevelSubjects{"Kindergarten", List{}, List{}}));
}

// Each case saves the defaults changed one way and checks the read-back: nothing
// is checked on save, and a read reports what the tables hold.
TEST_F(StoreTest, SettingsEdgeCases) {
  const struct {
    const char* name;
    std::function<void(models::Settings&)> change;
    std::function<void(const models::Settings&)> check;
  } kCases[] = {
      {"empty custom bands stay empty", [](auto& s) { s.FixedBands.clear(); },
       [](const auto& got) {
         // Clearing one set of bands must not bring its defaults back on the next read, nor affect
         // the other sets.
         EXPECT_TRUE(got.FixedBands.empty());
         EXPECT_EQ(got.NaCCABands, models::DefaultSettings().NaCCABands);
       }},
      {"class without level",
       [](auto& s) {
         s.Classes = {{"B1", "", "", ""}};
       },
       [](const auto& got) {
         EXPECT_EQ(got.Classes, (std::vector<models::ClassInfo>{{"B1", "JHS", "", ""}}));
       }},
      {"core name missing from the subjects",
       [](auto& s) {
         s.LevelSubjects[2] = {"JHS", List{"French"}, List{"Mathematics", "French"}};
       },
       [](const auto& got) {
         // Mathematics is dropped from the core list because the level does not have it as a
         // subject.
         EXPECT_EQ(got.LevelSubjects[2], (models::LevelSubjects{"JHS", List{"French"}, List{"French"}}));
       }},
      {"core list keeps the subjects' order",
       [](auto& s) {
         s.LevelSubjects[2] = {"JHS", List{"A", "B", "C"}, List{"C", "A"}};
       },
       [](const auto& got) {
         EXPECT_EQ(got.LevelSubjects[2].CoreSubjects, (List{"A", "C"}));
       }},
      {"bands out of numeric order",
       [](auto& s) {
         s.StanineBands = {{100, 9, "Last"}, {4, 1, "First"}, {50, 5, "Middle"}};
       },
       [](const auto& got) {
         // Bands come back in the order they were saved, here 100, 4, 50, and are not sorted by
         // value.
         EXPECT_EQ(got.StanineBands, (std::vector<models::PercentileBand>{
                                         {100, 9, "Last"}, {4, 1, "First"}, {50, 5, "Middle"}}));
       }},
      {"working lists are not stored",
       [](auto& s) {
         s.Subjects = List{"Only here"};
         s.CoreSubjects = List{"Only here"};
       },
       [](const auto& got) {
         EXPECT_FALSE(got.Subjects.has_value());
         EXPECT_FALSE(got.CoreSubjects.has_value());
       }},
      {"values are not checked",
       [](auto& s) {
         s.ClassScoreMax = -5;
         s.ActiveSystem = "Made Up";
         // The lower bound is above the upper one, and the class below names a level that is not
         // among the known ones; both are kept as given.
         s.FixedBands = {{90, 10, "?", ""}};
         s.Classes = {{"X", "University", "", ""}};
       },
       [](const auto& got) {
         EXPECT_EQ(got.ClassScoreMax, -5);
         EXPECT_EQ(got.ActiveSystem, "Made Up");
         EXPECT_EQ(got.FixedBands, (std::vector<models::ScoreBand>{{90, 10, "?", ""}}));
         EXPECT_EQ(got.Classes[0].Level, "University");
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the defaults. Since a save replaces everything, nothing from the
    // case before carries over and no cleanup is needed.
    models::Settings s = models::DefaultSettings();
    c.change(s);
    ASSERT_TRUE(db_->SaveSettings(s));
    auto got = db_->GetSettings();
    ASSERT_TRUE(got) << got.error().message();
    c.check(*got);
  }
}

TEST_F(StoreTest, UnknownLevelIsStoredButNotRead) {
  models::Settings s = models::DefaultSettings();
  s.LevelSubjects.push_back({"SHS", List{"Elective Physics"}, std::nullopt});
  ASSERT_TRUE(db_->SaveSettings(s));
  // Raw SQL is needed to see the row, as the normal read skips this level. The columns are joined
  // with bars; the absent core list gives is_core 0, and the first subject has sort_order 0.
  EXPECT_EQ(RawRows(path_, "SELECT name, level, is_core, sort_order FROM subjects WHERE level = 'SHS'"),
            List{"Elective Physics|SHS|0|0"});
  auto got = db_->GetSettings();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, AsReadBack(models::DefaultSettings()));
}

TEST_F(StoreTest, FailedSaveKeepsTheOldSettings) {
  ASSERT_TRUE(db_->GetSettings());
  // The second read is the one kept: the first returns absent core lists where later reads return
  // empty ones, so comparing against it would fail even with nothing changed.
  auto before = db_->GetSettings();
  ASSERT_TRUE(before);
  const struct {
    std::function<void(models::Settings&)> spoil;
    std::string want;
  } kCases[] = {
      {[](auto& s) {
         // The repeated name comes third, after two classes that could be inserted, so the save
         // fails partway through.
         s.Classes = {{"JHS 1", "", "", ""}, {"JHS 2", "", "", ""}, {"JHS 1", "", "", ""}};
       },
       "insert class \"JHS 1\": UNIQUE constraint failed: classes.name"},
      {[](auto& s) {
         // Uniqueness covers name and level together, so the clash comes from repeating the name
         // within Primary.
         s.LevelSubjects[1].Subjects = List{"Ɛwe", "Numeracy", "Ɛwe"};
       },
       "insert subject \"Ɛwe\" (Primary): UNIQUE constraint failed: subjects.name, subjects.level"},
  };
  for (const auto& c : kCases) {
    models::Settings s = *before;
    // These two changes are valid by themselves. If a failed save kept any part of its work, the
    // new name or the missing bands would show in the next read.
    s.School.Name = "Changed";
    s.FixedBands.clear();
    c.spoil(s);
    EXPECT_EQ(ErrorText(db_->SaveSettings(s)), c.want);
    auto after = db_->GetSettings();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before) << c.want;
  }
}

}  // namespace
}  // namespace ruro::store::testing
