// Settings and terms, and the guard every current-term operation shares.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

using SettingsTermsTest = AppTest;

// Compared as a whole text below, so any change of wording in the guard has to be made here too.
constexpr const char* kNoTerm = "no current term is set; create and select one on the Settings screen first";

// The outer array is the operation's argument list and holds a single term object. Its key is not
// passed: year and label are joined with a space, as in "2024/2025 Term 1".
Json TermArg(const std::string& year, const std::string& label) {
  return Json::array({{{"AcademicYear", year}, {"Label", label}}});
}

TEST_F(SettingsTermsTest, FirstReadGivesTheDefaults) {
  // Nothing has been saved yet, so this read must supply the defaults itself.
  const Json s = Ok("GetSettings");
  EXPECT_EQ(s["ClassScoreMax"], 40);
  EXPECT_EQ(s["ExamScoreMax"], 60);
  EXPECT_EQ(s["ActiveSystem"], "Custom Score Bands");
  EXPECT_EQ(s["PromotionMinAverage"], 40);
  ASSERT_EQ(s["LevelSubjects"].size(), 3u);
  EXPECT_EQ(s["LevelSubjects"][2]["Level"], "JHS");
  EXPECT_EQ(s["Subjects"], nullptr);
  EXPECT_EQ(s["CoreSubjects"], nullptr);
  EXPECT_EQ(s["Classes"], Json::array());
  EXPECT_EQ(s["LevelSubjects"][0]["CoreSubjects"], nullptr);
  EXPECT_EQ(s["LevelSubjects"][1]["CoreSubjects"], nullptr);

  // The second read comes from the stored rows: the same values, absent core lists now empty.
  Json stored = s;
  // Only the first two levels change between the reads. The JHS entry has to come back exactly as
  // it was first given.
  stored["LevelSubjects"][0]["CoreSubjects"] = Json::array();
  stored["LevelSubjects"][1]["CoreSubjects"] = Json::array();
  EXPECT_EQ(Ok("GetSettings"), stored);
}

TEST_F(SettingsTermsTest, SaveThenGetReturnsTheSavedLists) {
  // The whole settings object is saved at once, so the test starts from a full one and changes
  // parts of it.
  Json s = Ok("GetSettings");
  s["School"]["Name"] = "Asempa Methodist JHS";
  s["ClassScoreMax"] = 30;
  s["ExamScoreMax"] = 70;
  s["ActiveSystem"] = "WAEC Stanine";
  s["FixedBands"] = {{{"MinScore", 0}, {"MaxScore", 49.5}, {"Grade", "F"}, {"Remark", "Fail"}},
                     {{"MinScore", 50}, {"MaxScore", 100}, {"Grade", "P"}, {"Remark", "Pass"}}};
  // The classes are deliberately uneven: teacher fields are left out and one level is blank. They
  // are also not in alphabetical order, so the comparison shows that the saved order is kept.
  s["Classes"] = {{{"Name", "JHS 2B"}, {"Level", "JHS"}, {"ClassTeacherName", "Mr. Tetteh"}},
                  {{"Name", "B4"}, {"Level", "Primary"}},
                  {{"Name", "KG 1"}, {"Level", ""}}};
  s["LevelSubjects"][2]["Subjects"] = {"Mathematics", "English Language", "French"};
  s["LevelSubjects"][2]["CoreSubjects"] = {"Mathematics"};
  s["Subjects"] = {"ignored"};
  s["CoreSubjects"] = {"ignored"};
  EXPECT_EQ(Ok("SaveSettings", Json::array({s})), nullptr);

  // The expected reply is what was sent, plus the few places where reading back fills in or clears
  // a value.
  Json want = s;
  want["Classes"][2]["Level"] = "JHS";  // a class saved without a level reads back as JHS
  // Teacher fields left out on saving come back as empty strings, not as null or missing keys.
  want["Classes"][1]["ClassTeacherName"] = "";
  want["Classes"][1]["ClassTeacherSignaturePath"] = "";
  want["Classes"][0]["ClassTeacherSignaturePath"] = "";
  want["Classes"][2]["ClassTeacherName"] = "";
  want["Classes"][2]["ClassTeacherSignaturePath"] = "";
  want["LevelSubjects"][0]["CoreSubjects"] = Json::array();
  want["LevelSubjects"][1]["CoreSubjects"] = Json::array();
  want["Subjects"] = nullptr;  // working fields are never stored
  want["CoreSubjects"] = nullptr;
  EXPECT_EQ(Ok("GetSettings"), want);
}

TEST_F(SettingsTermsTest, TermsInCreationOrderOnlyOneCurrent) {
  EXPECT_EQ(Ok("ListTerms"), Json::array());
  EXPECT_EQ(Ok("CurrentTerm"), nullptr);

  // Key and Current from the page are ignored.
  Ok("CreateTerm", Json::array({{{"Key", "mine"},
                                 {"AcademicYear", "2024/2025"},
                                 {"Label", "Term 2"},
                                 {"VacationDate", "2025-04-10"},
                                 {"ReopeningDate", "2025-05-06"},
                                 {"Current", true}}}));
  // The terms are created out of calendar order, so a list sorted by year or label would fail the
  // checks below.
  Ok("CreateTerm", TermArg("2024/2025", "Term 1"));
  Ok("CreateTerm", TermArg("2023/2024", "Term 3"));
  EXPECT_EQ(Ok("CurrentTerm"), nullptr) << "terms exist but none is current";

  Json terms = Ok("ListTerms");
  ASSERT_EQ(terms.size(), 3u);
  // The key is built from year and label, so "mine" is gone, and the Current flag sent as true
  // reads false until SetCurrentTerm is called.
  EXPECT_EQ(terms[0], Json({{"Key", "2024/2025 Term 2"},
                            {"AcademicYear", "2024/2025"},
                            {"Label", "Term 2"},
                            {"VacationDate", "2025-04-10"},
                            {"ReopeningDate", "2025-05-06"},
                            {"Current", false}}));
  EXPECT_EQ(terms[1]["Key"], "2024/2025 Term 1");
  EXPECT_EQ(terms[2]["Key"], "2023/2024 Term 3");

  // Two switches in a row: the second must also clear the flag set by the first, leaving only the
  // last term marked.
  Ok("SetCurrentTerm", Json::array({"2024/2025 Term 1"}));
  Ok("SetCurrentTerm", Json::array({"2023/2024 Term 3"}));
  terms = Ok("ListTerms");
  std::vector<bool> current;
  for (const auto& t : terms) current.push_back(t["Current"]);
  EXPECT_EQ(current, (std::vector<bool>{false, false, true}));
  const Json now = Ok("CurrentTerm");
  EXPECT_EQ(now["Key"], "2023/2024 Term 3");
  EXPECT_EQ(now["Current"], true);
}

TEST_F(SettingsTermsTest, TermFailures) {
  Ok("CreateTerm", TermArg("2024/2025", "Term 1"));
  // Only the start of the message is fixed, naming the operation and the term; the reason after it
  // is left open.
  const std::string dup = Err("CreateTerm", TermArg("2024/2025", "Term 1"));
  EXPECT_EQ(dup.rfind(R"(create term "2024/2025 Term 1")", 0), 0u) << dup;
  EXPECT_EQ(Ok("ListTerms").size(), 1u);

  // A current term has to exist first, or the last check could not tell a refused switch from one
  // that cleared it.
  Ok("SetCurrentTerm", Json::array({"2024/2025 Term 1"}));
  EXPECT_EQ(Err("SetCurrentTerm", Json::array({"2024/2025 Term 9"})), R"(no such term "2024/2025 Term 9")");
  // Quotes inside the key are escaped in the message, so it stays clear where the key ends.
  EXPECT_EQ(Err("SetCurrentTerm", Json::array({"say \"hi\""})), R"(no such term "say \"hi\"")");
  EXPECT_EQ(Ok("CurrentTerm")["Key"], "2024/2025 Term 1") << "a refused switch keeps the current term";
}

TEST_F(SettingsTermsTest, OperationsNeedingACurrentTermFailWithoutOne) {
  Ok("CreateTerm", TermArg("2024/2025", "Term 1"));  // a term, but none current
  const std::string sheet = ScoreSheet({"S1,Ama,30,50"});
  const std::string attendance = AttendanceSheet({"S1,60,64"});
  // The arguments are well formed, so the missing term is the reason for each failure. S1 is not
  // on file either, yet the guard's message is wanted, and even an empty disposition list is
  // refused.
  const struct {
    const char* op;
    Json args;
  } kCases[] = {
      {"PreviewImport", Json::array({sheet, "JHS 1", "Maths"})},
      {"CommitImport", Json::array({sheet, "JHS 1", "Maths", "", false})},
      {"GetRoster", Json::array({"JHS 1"})},
      {"PreviewAttendanceImport", Json::array({attendance})},
      {"CommitAttendanceImport", Json::array({attendance})},
      {"BulkSaveDisposition", Json::array({Json::array()})},
      {"GetStudentTermMeta", Json::array({"S1"})},
      {"SaveStudentTermMeta", Json::array({{{"StudentID", "S1"}}})},
      {"GetClassSummary", Json::array({"JHS 1"})},
  };
  for (const auto& c : kCases) EXPECT_EQ(Err(c.op, c.args), kNoTerm) << c.op;

  // A learner that exists still gets the guard's message for its card.
  ExecSql("INSERT INTO students (id, name, class) VALUES ('S1', 'Ama', 'JHS 1')");
  EXPECT_EQ(Err("GetReportCard", Json::array({"S1"})), kNoTerm);
  // The import history simply has nothing to show.
  EXPECT_EQ(Ok("GetImportHistory"), Json::array());
}

}  // namespace
}  // namespace ruro::app::testing
