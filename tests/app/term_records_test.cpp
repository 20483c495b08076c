// Attendance sheets, disposition ratings and a learner's term record.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

// Both texts are appended straight to a student ID. The preview lists its message as an entry, so
// a colon follows the ID, while the commit's error reads as a sentence: "X9 is not a known student
// yet".
constexpr const char* kNotKnownPreview =
    ": not a known student yet - import a subject score for them first, or add them to the roster";
constexpr const char* kNotKnownCommit =
    " is not a known student yet - import a subject score for them first, or add them to the roster";

// The imports in SetUp make S1, S2 and S3 known learners, spread over two classes. None of them
// has a term record yet, so a test can expect zeroes and empty texts until it saves something.
class TermRecordsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2024/2025", "Term 1");
    Import(ScoreSheet({"S1,Ama,30,50", "S2,Kofi,20,40"}), "JHS 1", "Maths");
    Import(ScoreSheet({"S3,Esi,25,45"}), "JHS 2", "Maths");
  }
  // No term is passed: the record read is that of whichever term is current at the time of the
  // call.
  Json Meta(const std::string& id) { return Ok("GetStudentTermMeta", Json::array({id})); }
  // The days and texts all differ from their defaults of 0 and "", so a field that gets cleared
  // shows up when the whole record is compared.
  static Json FullMeta(const std::string& id, const std::string& term) {
    return {{"StudentID", id},
            {"TermKey", term},
            {"DaysPresent", 60},
            {"TotalSchoolDays", 64},
            {"Conduct", "Respectful"},
            {"Attitude", "Hardworking"},
            {"Interest", "Football"},
            {"ClassTeacherRemark", "Keep it up"},
            {"HeadteacherRemark", "Good"},
            {"PromotionStatus", "Promoted"}};
  }
};

TEST_F(TermRecordsTest, AttendanceOfLearnersOfAnyClassIsWrittenAndKeepsTheRest) {
  Ok("SaveStudentTermMeta", Json::array({FullMeta("S1", "2024/2025 Term 1")}));
  // S1 and S3 are in different classes; neither the sheet nor the call names a class.
  const std::string sheet = AttendanceSheet({"S1,58,64", "S3,61,64"});
  EXPECT_EQ(Ok("PreviewAttendanceImport", Json::array({sheet})),
            Json({{"ParseErrors", nullptr}, {"ValidCount", 2}}));
  EXPECT_EQ(Meta("S1")["DaysPresent"], 60) << "a preview writes nothing";
  EXPECT_EQ(Ok("CommitAttendanceImport", Json::array({sheet})), 2);

  // TotalSchoolDays is 64 in the saved record and in the sheet, so DaysPresent, 60 before and 58
  // now, is the one field that differs.
  Json want = FullMeta("S1", "2024/2025 Term 1");
  want["DaysPresent"] = 58;
  EXPECT_EQ(Meta("S1"), want);
  EXPECT_EQ(Meta("S3")["DaysPresent"], 61);
  EXPECT_EQ(Meta("S3")["Conduct"], "");
}

TEST_F(TermRecordsTest, LearnerListedTwiceKeepsTheLaterRow) {
  // The result counts rows, not learners: three rows for two learners give 3.
  EXPECT_EQ(Ok("CommitAttendanceImport", Json::array({AttendanceSheet({"S1,10,64", "S2,5,64", "S1,50,64"})})),
            3);
  EXPECT_EQ(Meta("S1")["DaysPresent"], 50);
  EXPECT_EQ(Meta("S2")["DaysPresent"], 5);
}

TEST_F(TermRecordsTest, UnknownLearnersAndBadRows) {
  // One learner not stored: counted out of the preview, fatal to the commit.
  const std::string unknown = AttendanceSheet({"S1,58,64", "X9,50,64", "S2,60,64"});
  EXPECT_EQ(Ok("PreviewAttendanceImport", Json::array({unknown})),
            Json({{"ParseErrors", {std::string("X9") + kNotKnownPreview}}, {"ValidCount", 2}}));
  EXPECT_EQ(Err("CommitAttendanceImport", Json::array({unknown})), std::string("X9") + kNotKnownCommit);
  // S1 stands before X9 in the sheet, so a commit that wrote row by row would have left 58 here.
  EXPECT_EQ(Meta("S1")["DaysPresent"], 0) << "an attendance commit is all or nothing";

  // Row errors come first, then the learners not stored, each in sheet order.
  const std::string both = AttendanceSheet({"X8,1,2", "S1,70,64", "S2,,64", "X9,1,2"});
  // Row numbers count the header as row 1, so S1, the second learner, is row 3. X8 and X9 have
  // days in range but still do not count as valid, which leaves 0.
  EXPECT_EQ(
      Ok("PreviewAttendanceImport", Json::array({both})),
      Json({{"ParseErrors",
             {"row 3: DaysPresent (70) cannot exceed TotalSchoolDays (64)", "row 4: DaysPresent: is required",
              std::string("X8") + kNotKnownPreview, std::string("X9") + kNotKnownPreview}},
            {"ValidCount", 0}}));
  // Row errors take precedence over unknown learners here: the 2 stands for S1 and S2, with no
  // word of X8 and X9.
  EXPECT_EQ(Err("CommitAttendanceImport", Json::array({both})),
            "2 row(s) still fail validation; fix them before importing");

  static const struct {
    const char* csv;
    const char* want;
  } kCases[] = {
      {"", "CSV is empty"},
      {"StudentID,DaysPresent,TotalSchoolDays\n", "no valid rows to import"},
      {"StudentID,Days\nS1,3\n",
       "CSV is missing required column(s): dayspresent, totalschooldays (expected StudentID, DaysPresent, "
       "TotalSchoolDays)"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Err("CommitAttendanceImport", Json::array({c.csv})), c.want) << c.csv;
  EXPECT_EQ(Err("PreviewAttendanceImport", Json::array({""})), "CSV is empty");
  // A sheet without rows previews as zero valid learners, whereas the commit above refuses one
  // that has only a header.
  EXPECT_EQ(Ok("PreviewAttendanceImport", Json::array({AttendanceSheet({})})),
            Json({{"ParseErrors", nullptr}, {"ValidCount", 0}}));
}

TEST_F(TermRecordsTest, DispositionsReplaceTheThreeRatingsOnly) {
  // The empty TermKey does not matter: the record is filed under the current term, as the expected
  // value below shows.
  Ok("SaveStudentTermMeta", Json::array({FullMeta("S1", "")}));
  // S2 has no record yet, and its entry leaves out Attitude and Interest.
  const Json records = {{{"StudentID", "S1"}, {"Conduct", "Calm"}, {"Attitude", ""}, {"Interest", "Music"}},
                        {{"StudentID", "S2"}, {"Conduct", "Lively"}}};
  EXPECT_EQ(Ok("BulkSaveDisposition", Json::array({records})), 2);
  Json want = FullMeta("S1", "2024/2025 Term 1");
  want["Conduct"] = "Calm";
  want["Attitude"] = "";  // empty texts replace too
  want["Interest"] = "Music";
  EXPECT_EQ(Meta("S1"), want);
  EXPECT_EQ(Meta("S2")["Conduct"], "Lively");
  EXPECT_EQ(Meta("S2")["DaysPresent"], 0);

  // An empty list is accepted and saves nothing, unlike an attendance commit without rows.
  EXPECT_EQ(Ok("BulkSaveDisposition", Json::array({Json::array()})), 0);
  // A learner who is not stored fails the whole list.
  const Json with_unknown = {{{"StudentID", "S2"}, {"Conduct", "Changed"}}, {{"StudentID", "X9"}}};
  const std::string message = Err("BulkSaveDisposition", Json::array({with_unknown}));
  EXPECT_NE(message.find("X9"), std::string::npos) << message;
  // S2 stands before X9 in the list, so "Changed" would be stored here if entries were kept up to
  // the failing one.
  EXPECT_EQ(Meta("S2")["Conduct"], "Lively");
}

TEST_F(TermRecordsTest, TermRecordReadAndSavedUnderTheCurrentTerm) {
  // No record yet: the empty record with both keys, and no error.
  EXPECT_EQ(Meta("S1"), Json({{"StudentID", "S1"},
                              {"TermKey", "2024/2025 Term 1"},
                              {"DaysPresent", 0},
                              {"TotalSchoolDays", 0},
                              {"Conduct", ""},
                              {"Attitude", ""},
                              {"Interest", ""},
                              {"ClassTeacherRemark", ""},
                              {"HeadteacherRemark", ""},
                              {"PromotionStatus", ""}}));

  // The term the page sends is replaced by the current one.
  Ok("CreateTerm", Json::array({{{"AcademicYear", "2024/2025"}, {"Label", "Term 2"}}}));
  // CreateTerm leaves Term 1 current, so a record sent for Term 2 is filed under Term 1.
  EXPECT_EQ(Ok("SaveStudentTermMeta", Json::array({FullMeta("S1", "2024/2025 Term 2")})), nullptr);
  EXPECT_EQ(Meta("S1"), FullMeta("S1", "2024/2025 Term 1"));

  // A second save replaces every field.
  Json cleared = FullMeta("S1", "");
  cleared["Conduct"] = "";
  cleared["DaysPresent"] = 0;
  Ok("SaveStudentTermMeta", Json::array({cleared}));
  cleared["TermKey"] = "2024/2025 Term 1";
  EXPECT_EQ(Meta("S1"), cleared);

  Ok("SetCurrentTerm", Json::array({"2024/2025 Term 2"}));
  // Records are kept per term: Term 2 has none yet, so the read falls back to the empty record
  // under the new key.
  EXPECT_EQ(Meta("S1")["PromotionStatus"], "");
  EXPECT_EQ(Meta("S1")["TermKey"], "2024/2025 Term 2");
}

}  // namespace
}  // namespace ruro::app::testing
