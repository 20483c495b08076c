/*
 * Checks how lists of score records are imported, looked up and summed up into an import history.
 * Most tests build a sheet of three French scores, commit it with the overwrite flag on or off,
 * and compare the returned counts and stored rows with what that flag should give. A stored score
 * is identified by student, subject and term, so the class, importer and time are details that an
 * overwrite replaces. Tests that loop over cases and need a clean start empty the table with raw
 * SQL first.
 */
#include <algorithm>
#include <functional>

#include "store_fixture.hpp"

namespace ruro::store::testing {
namespace {

// 2026-12-15 14:05:03 UTC and a few minutes later.
constexpr std::int64_t kFirst = 1797343503;
constexpr std::int64_t kLater = kFirst + 300;

class ScoresTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    term_ = AddTerm();
    for (const char* id : {"s1", "s2", "s3"}) AddStudent(id);
  }

  // One sheet of French scores for the three learners, committed at one time.
  std::vector<models::ScoreRecord> Sheet(double score, const std::string& by, const Timestamp& at,
                                         const std::string& cls = "JHS 1") const {
    std::vector<models::ScoreRecord> sheet;
    // Index 0 is s1, 1 is s2 and 2 is s3, which the tests rely on when they alter one entry. The
    // second score is twice the first, for example 35.5 and 71, so swapped columns would not
    // compare equal.
    for (const char* id : {"s1", "s2", "s3"})
      sheet.push_back({id, cls, "French", term_, score, 2 * score, by, at});
    return sheet;
  }

  // Joins the French rows of JHS 1 with all rows of JHS 2, so a score that moved between the two
  // classes is still seen. Rows of other classes, terms or JHS 1 subjects are left out.
  std::vector<models::ScoreRecord> Stored() {
    auto rows = db_->ListScoreRecords("JHS 1", "French", term_);
    EXPECT_TRUE(rows) << rows.error().message();
    auto all = db_->ListScoreRecordsForClass("JHS 2", term_);
    EXPECT_TRUE(all);
    rows->insert(rows->end(), all->begin(), all->end());
    // Sorting by student makes the result independent of the order in which the two lists were
    // returned.
    std::ranges::sort(*rows, {}, &models::ScoreRecord::StudentID);
    return *rows;
  }

  std::string term_;
};

TEST_F(ScoresTest, SkipKeepsAndOverwriteReplacesAnExistingScore) {
  // The earlier score sits under JHS 2 while the sheet is for JHS 1, so it counts as existing only
  // because the class plays no part in the match.
  const models::ScoreRecord earlier{"s2", "JHS 2", "French", term_, 10, 20, "Kofi", At(kFirst, 0, 0, "GMT")};
  const struct {
    bool overwrite;
    models::ImportOutcome want;
  } kCases[] = {{false, {2, 1}}, {true, {3, 0}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.overwrite ? "overwrite" : "skip");
    RawExec(path_, "DELETE FROM score_records");
    ASSERT_TRUE(db_->UpsertScoreRecords({earlier}, false));
    // Nanoseconds, a one-hour offset and a zone name must all survive the round trip for the rows
    // to compare equal.
    const auto sheet = Sheet(35.5, "Ama", At(kLater, 123456789, 3600, "WAT"));
    auto out = db_->UpsertScoreRecords(sheet, c.overwrite);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, c.want);
    auto want = sheet;
    // Entry 1 is s2. When skipped it keeps its old class, scores, importer and time; when
    // overwritten it moves to JHS 1 with the rest.
    if (!c.overwrite) want[1] = earlier;
    EXPECT_EQ(Stored(), want);
  }
}

TEST_F(ScoresTest, RepeatedLearnerWithinOneList) {
  auto sheet = Sheet(10, "", At(kFirst));
  // The list becomes s1 with 10 followed by s1 with 99; dropping the last entry removes s3.
  sheet[1] = sheet[0];
  sheet[1].ClassScore = 99;
  sheet.pop_back();
  const struct {
    bool overwrite;
    models::ImportOutcome want;
    double stored;
  } kCases[] = {{false, {1, 1}, 10}, {true, {2, 0}, 99}};
  for (const auto& c : kCases) {
    RawExec(path_, "DELETE FROM score_records");
    auto out = db_->UpsertScoreRecords(sheet, c.overwrite);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.want);
    auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].ClassScore, c.stored);
  }
}

TEST_F(ScoresTest, ABrokenRecordStoresNothingOfTheList) {
  const struct {
    std::function<void(models::ScoreRecord&)> spoil;
    std::string want;
  } kCases[] = {
      {[](auto& r) { r.StudentID = "ghost \"1\""; },
       "import score for student \"ghost \\\"1\\\"\": FOREIGN KEY constraint failed"},
      {[](auto& r) { r.TermKey = "2030 Term 9"; },
       "import score for student \"s3\": FOREIGN KEY constraint failed"},
  };
  for (const bool overwrite : {false, true}) {
    for (const auto& c : kCases) {
      auto sheet = Sheet(10, "", At(kFirst));
      // Spoiling the last entry lets two valid records go before the failure, so the empty table
      // shows they were undone too.
      c.spoil(sheet[2]);
      EXPECT_EQ(ErrorText(db_->UpsertScoreRecords(sheet, overwrite)), c.want);
      EXPECT_TRUE(Stored().empty());
      // The raw count also covers rows under an unknown term, which the term-bound lists above
      // would miss.
      EXPECT_EQ(RawRows(path_, "SELECT COUNT(*) FROM score_records"), std::vector<std::string>{"0"});
    }
  }
}

TEST_F(ScoresTest, EmptyListWritesNothing) {
  auto out = db_->UpsertScoreRecords({}, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (models::ImportOutcome{0, 0}));
}

TEST_F(ScoresTest, LookupsByLearnerAndSubject) {
  ASSERT_TRUE(db_->UpsertScoreRecords({{"s1", "JHS 2", "French", term_, 1, 2, "", At(kFirst)},
                                       {"s1", "JHS 1", "Mathematics", term_, 1, 2, "", At(kFirst)},
                                       {"s2", "JHS 1", "Mathematics", term_, 1, 2, "", At(kFirst)}},
                                      false));
  // The class a score was imported under does not matter here.
  auto existing = db_->ExistingScoreStudentIDs("French", term_, {"s1", "s2", "s3", "ghost"});
  ASSERT_TRUE(existing) << existing.error().message();
  // A student with only another subject (s2), one with no scores (s3) and an unknown ID are simply
  // left out, without an error.
  EXPECT_EQ(*existing, IDSet{"s1"});
  existing = db_->ExistingScoreStudentIDs("French", "2030 Term 9", {"s1"});
  ASSERT_TRUE(existing);
  EXPECT_TRUE(existing->empty());

  auto subjects = db_->SubjectsImportedForClass("JHS 1", term_);
  ASSERT_TRUE(subjects) << subjects.error().message();
  // French is missing for s1 because that score was imported under JHS 2, and this lookup does go
  // by class.
  EXPECT_EQ(*subjects,
            (std::unordered_map<std::string, IDSet>{{"s1", {"Mathematics"}}, {"s2", {"Mathematics"}}}));
  // Overwriting moves the French row from JHS 2 to JHS 1, so it now appears among that class's
  // subjects.
  ASSERT_TRUE(db_->UpsertScoreRecords({{"s1", "JHS 1", "French", term_, 1, 2, "", At(kLater)}}, true));
  subjects = db_->SubjectsImportedForClass("JHS 1", term_);
  ASSERT_TRUE(subjects);
  EXPECT_EQ(*subjects, (std::unordered_map<std::string, IDSet>{{"s1", {"French", "Mathematics"}},
                                                               {"s2", {"Mathematics"}}}));

  auto none = db_->ListScoreRecordsForClass("JHS 3", term_);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(ScoresTest, ScoresForResultsMatchTheClassRecordsWithoutImportDetails) {
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(12.5, "Ama", At(kFirst), "JHS 2"), false));
  ASSERT_TRUE(db_->UpsertScoreRecords({{"s1", "JHS 3", "Mathematics", term_, 1, 2, "", At(kFirst)}}, false));
  auto full = db_->ListScoreRecordsForClass("JHS 2", term_);
  auto lean = db_->ListScoresForResults("JHS 2", term_);
  ASSERT_TRUE(full && lean);
  ASSERT_EQ(lean->size(), 3u) << "only the class's own scores";
  // Both lists are sorted the same way because they are compared by index below.
  std::ranges::sort(*full, {}, &models::ScoreRecord::StudentID);
  std::ranges::sort(*lean, {}, &models::ScoreRecord::StudentID);
  for (std::size_t i = 0; i < full->size(); ++i) {
    models::ScoreRecord want = (*full)[i];
    // The leaner list leaves importer and time at their default values, so they are blanked in the
    // expected record.
    want.ImportedBy.clear();
    want.ImportedAt = Timestamp{};
    EXPECT_EQ((*lean)[i], want);
  }
}

TEST_F(ScoresTest, StoredTimeKeepsOffsetAndZoneAndIgnoresClockReading) {
  // The offset is -19800 seconds, so 14:05:03 UTC is stored as 08:35:03 -0530, and 5000
  // nanoseconds as the fraction .000005.
  const Timestamp at = At(kFirst, 5000, -(5 * 3600 + 30 * 60), "X");
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(1, "", at), false));
  EXPECT_EQ(RawRows(path_, "SELECT DISTINCT imported_at FROM score_records"),
            std::vector<std::string>{"2026-12-15 08:35:03.000005 -0530 X"});
  // Appends a clock suffix to the stored text; reading must drop it and still give the same time.
  RawExec(path_, "UPDATE score_records SET imported_at = imported_at || ' m=+12.000000001'");
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].ImportedAt, at);
}

TEST_F(ScoresTest, ImportHistoryGroupsRowsByCommit) {
  using Batches = std::vector<models::ImportBatch>;
  const Timestamp t1 = At(kFirst, 0, 0, "GMT"), t2 = At(kLater, 250000000, 0, "GMT");
  auto empty = db_->ImportHistory(term_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Overwriting the same sheet moves every row to the second commit.
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(1, "Ama", t1), true));
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(2, "Ama", t2), true));
  EXPECT_EQ(*db_->ImportHistory(term_), (Batches{{"JHS 1", "French", "Ama", t2, 3}}));

  // Skipping writes nothing, so the first commit keeps its rows.
  RawExec(path_, "DELETE FROM score_records");
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(1, "Ama", t1), false));
  ASSERT_TRUE(db_->UpsertScoreRecords(Sheet(2, "Kofi", t2), false));
  EXPECT_EQ(*db_->ImportHistory(term_), (Batches{{"JHS 1", "French", "Ama", t1, 3}}));

  // A partial overwrite shrinks the older batch; newest first.
  ASSERT_TRUE(db_->UpsertScoreRecords({Sheet(2, "Kofi", t2, "JHS 2")[0]}, true));
  EXPECT_EQ(*db_->ImportHistory(term_),
            (Batches{{"JHS 2", "French", "Kofi", t2, 1}, {"JHS 1", "French", "Ama", t1, 2}}));
  auto other_term = db_->ImportHistory("2030 Term 9");
  ASSERT_TRUE(other_term);
  EXPECT_TRUE(other_term->empty());
}

}  // namespace
}  // namespace ruro::store::testing
