/*
 * Exercises the per-student, per-term metadata calls of the store against the database each test
 * gets from the fixture. Setup adds one term and three students, so their rows can satisfy the
 * foreign keys, while "ghost" is never added. The tests write through a whole-record save or
 * through the attendance and disposition list calls, then read back through the same handle or
 * count rows with raw SQL on the file path.
 */
#include <functional>

#include "store_fixture.hpp"

namespace ruro::store::testing {
namespace {

class MetaTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    term_ = AddTerm();
    for (const char* id : {"s1", "s2", "s3"}) AddStudent(id);
  }

  models::StudentTermMeta Get(const std::string& id) {
    // EXPECT is used here because the ASSERT macros can only return from a void function.
    auto got = db_->GetStudentTermMeta(id, term_);
    EXPECT_TRUE(got) << got.error().message();
    return got->meta;
  }

  std::string term_;
};

TEST_F(MetaTest, MissingRecordIsEmptyWithItsIDs) {
  auto got = db_->GetStudentTermMeta("s1", term_);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_FALSE(got->found);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(got->meta, (models::StudentTermMeta{"s1", term_, 0, 0, "", "", "", "", "", ""}));
}

TEST_F(MetaTest, SaveWritesEveryFieldUnchecked) {
  const models::StudentTermMeta first{"s1",   term_,   70,          60,         "Good",
                                      "Keen", "Music", "Well done", "Promoted", "Promoted"};
  ASSERT_TRUE(db_->SaveStudentTermMeta(first));
  auto got = db_->GetStudentTermMeta("s1", term_);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->found);
  EXPECT_EQ(got->meta, first);
  // The second save carries -1 and blanks over a full row. Reading it back equal shows that the
  // save replaces text with blanks and does not reject a negative number.
  const models::StudentTermMeta second{"s1", term_, -1, 0, "", "", "", "", "", ""};
  ASSERT_TRUE(db_->SaveStudentTermMeta(second));
  EXPECT_EQ(Get("s1"), second);
  EXPECT_EQ(ErrorText(db_->SaveStudentTermMeta({"ghost", term_, 0, 0, "", "", "", "", "", ""})),
            "save student term meta for \"ghost\"/\"2025-2026 Term 1\": FOREIGN KEY constraint failed");
}

TEST_F(MetaTest, AttendanceAndRatingsTouchOnlyTheirColumns) {
  // Each text column gets its own value, so a write landing in the wrong column would show up.
  ASSERT_TRUE(db_->SaveStudentTermMeta(
      {"s1", term_, 1, 2, "Good", "Keen", "Music", "Well done", "Fine", "Promoted"}));

  auto written = db_->UpsertAttendanceRecords({{"s1", 55, 60}, {"s2", 40, 60}}, term_);
  ASSERT_TRUE(written) << written.error().message();
  // The count covers both an updated row (s1, from 1 and 2 to 55 and 60) and a newly inserted one
  // (s2).
  EXPECT_EQ(*written, 2);
  EXPECT_EQ(Get("s1"), (models::StudentTermMeta{"s1", term_, 55, 60, "Good", "Keen", "Music", "Well done",
                                                "Fine", "Promoted"}));
  EXPECT_EQ(Get("s2"), (models::StudentTermMeta{"s2", term_, 40, 60, "", "", "", "", "", ""}));

  // The blank last value for s1 is written, not skipped: "Music" becomes empty, while attendance
  // 55 of 60 and the last three texts stay.
  written =
      db_->UpsertDispositionRecords({{"s1", "Very Good", "Calm", ""}, {"s3", "Fair", "", "Art"}}, term_);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 2);
  EXPECT_EQ(Get("s1"), (models::StudentTermMeta{"s1", term_, 55, 60, "Very Good", "Calm", "", "Well done",
                                                "Fine", "Promoted"}));
  EXPECT_EQ(Get("s3"), (models::StudentTermMeta{"s3", term_, 0, 0, "Fair", "", "Art", "", "", ""}));
}

TEST_F(MetaTest, ABrokenRecordStoresNothingOfTheList) {
  // In the first two cases the bad record comes last, after two valid ones, so an empty table
  // afterwards shows that the list is stored as a whole or not at all. In the third case the
  // unknown term breaks the key, yet the message names the student.
  const struct {
    std::function<Result<std::int64_t>(DB&, const std::string&)> write;
    std::string want;
  } kCases[] = {
      {[](DB& d, const std::string& term) {
         return d.UpsertAttendanceRecords({{"s1", 1, 2}, {"s2", 1, 2}, {"ghost", 1, 2}}, term);
       },
       "import attendance for student \"ghost\": FOREIGN KEY constraint failed"},
      {[](DB& d, const std::string& term) {
         return d.UpsertDispositionRecords(
             {{"s1", "A", "B", "C"}, {"s2", "A", "B", "C"}, {"ghost", "A", "", ""}}, term);
       },
       "update disposition for student \"ghost\": FOREIGN KEY constraint failed"},
      {[](DB& d, const std::string&) {
         return d.UpsertAttendanceRecords({{"s1", 1, 2}}, "2030 Term 9");
       },
       "import attendance for student \"s1\": FOREIGN KEY constraint failed"},
  };
  // No cleanup is needed between cases, since each must leave the table empty for the next.
  for (const auto& c : kCases) {
    EXPECT_EQ(ErrorText(c.write(*db_, term_)), c.want);
    EXPECT_EQ(RawRows(path_, "SELECT COUNT(*) FROM student_term_meta"), std::vector<std::string>{"0"});
  }
}

TEST_F(MetaTest, ByIDsHoldsOnlyStoredRecordsOfTheTerm) {
  const std::string other = AddTerm("2025-2026", "Term 2");
  ASSERT_TRUE(db_->UpsertAttendanceRecords({{"s2", 50, 60}}, term_));
  ASSERT_TRUE(db_->UpsertAttendanceRecords({{"s1", 10, 60}}, other));
  auto got = db_->GetStudentTermMetaByIDs({"s1", "s2", "s3"}, term_);
  ASSERT_TRUE(got) << got.error().message();
  // Only s2 has a row in this term: s1's row belongs to the other term and s3 has none. Such
  // students get no map entry, unlike the single read, which returns a zeroed record with found
  // set to false.
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->at("s2"), (models::StudentTermMeta{"s2", term_, 50, 60, "", "", "", "", "", ""}));
}

}  // namespace
}  // namespace ruro::store::testing
