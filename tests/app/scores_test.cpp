// Score sheets: preview, commit, roster and import history.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

// The helpers wrap the bridge operations with fixed arguments and reduce the replies to what a
// test compares. All but the two builders of expected values, Mark and Row, go through Ok, so a
// call that should be refused is made with Err directly.
class ScoresTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Preview, commit and roster are refused without a current term, so one is selected before
    // each test.
    UseTerm("2024/2025", "Term 1");
  }
  Json Preview(const std::string& csv, const std::string& class_name, const std::string& subject) {
    return Ok("PreviewImport", Json::array({csv, class_name, subject}));
  }
  // The preview's counts alone, without its rows and warnings.
  Json Counts(const std::string& csv, const std::string& class_name, const std::string& subject) {
    // Working on a copy of the reply, this drops the two lists and keeps ParseErrors, NewCount,
    // ConflictCount and ConflictStudentIDs, which tests then compare as one object.
    Json preview = Preview(csv, class_name, subject);
    preview.erase("Rows");
    preview.erase("Warnings");
    return preview;
  }
  // The total is derived here rather than passed in: Mark(20, 40.5) expects a Total of 60.5.
  static Json Mark(double class_score, double exam_score) {
    return {{"ClassScore", class_score}, {"ExamScore", exam_score}, {"Total", class_score + exam_score}};
  }
  // A null on_file stands for no stored mark in the previewed subject. It is independent of
  // new_learner, since a learner may be on file with marks in other subjects only.
  static Json Row(const char* id, const char* name, Json mark, bool new_learner, Json on_file = nullptr) {
    return {{"StudentID", id},
            {"StudentName", name},
            {"Mark", std::move(mark)},
            {"NewLearner", new_learner},
            {"OnFile", std::move(on_file)}};
  }
  // The texts of a preview's warnings, in order.
  std::vector<std::string> Warnings(const std::string& csv, const std::string& class_name,
                                    const std::string& subject = "Mathematics") {
    // Only the text is kept, so a test using this does not notice a change in a warning's other
    // fields.
    std::vector<std::string> texts;
    const Json preview = Preview(csv, class_name, subject);
    for (const auto& w : preview["Warnings"]) texts.push_back(w["Text"]);
    return texts;
  }
  Json Commit(const std::string& csv, const std::string& class_name, const std::string& subject,
              bool overwrite) {
    return Ok("CommitImport", Json::array({csv, class_name, subject, "Mr. Tetteh", overwrite}));
  }
  // "ID Name Class [subjects]" for each learner of the class's roster, in roster order.
  std::vector<std::string> Roster(const std::string& class_name) {
    // A semicolon follows each subject, the last one too, and a learner without scores gets empty
    // brackets: "S1 Ama JHS 1 [English;Maths;]" or "S1 Ama JHS 1 []".
    std::vector<std::string> lines;
    for (const auto& e : Ok("GetRoster", Json::array({class_name}))) {
      std::string line = e["Student"]["ID"].get<std::string>() + " " +
                         e["Student"]["Name"].get<std::string>() + " " +
                         e["Student"]["Class"].get<std::string>() + " [";
      for (const auto& s : e["ImportedSubjects"]) line += s.get<std::string>() + ";";
      lines.push_back(line + "]");
    }
    return lines;
  }
};

TEST_F(ScoresTest, PreviewCountsNewAndConflictingRowsAndWritesNothing) {
  // This is the only stored mark. Against it the sheet below has two rows without a Mathematics
  // mark, S2 and S3, and one with, S1, hence 2 new and 1 conflict.
  Import(ScoreSheet({"S1,Ama Mensah,30,50"}), "JHS 1", "Mathematics");
  const std::string sheet =
      ScoreSheet({"S2,Kofi Boateng,20,40", "S1,Ama Mensah,35,55", "S3,Esi Owusu,40,60"});
  EXPECT_EQ(
      Counts(sheet, "JHS 1", "Mathematics"),
      Json(
          {{"ParseErrors", nullptr}, {"NewCount", 2}, {"ConflictCount", 1}, {"ConflictStudentIDs", {"S1"}}}));
  // Conflicts are per learner, subject and term, whatever class the preview names.
  EXPECT_EQ(Preview(sheet, "JHS 2", "Mathematics")["ConflictStudentIDs"], Json({"S1"}));
  // S1 has no English mark, so nothing conflicts, and an empty conflict list arrives as null, not
  // as an empty array.
  EXPECT_EQ(Preview(sheet, "JHS 1", "English")["ConflictStudentIDs"], nullptr);
  // S2 and S3 were only previewed, so they must not appear, and S1 must still be in JHS 1 although
  // one preview named JHS 2.
  EXPECT_EQ(Roster("JHS 1"), std::vector<std::string>{"S1 Ama Mensah JHS 1 [Mathematics;]"});
}

TEST_F(ScoresTest, PreviewRowsShowEachMarkAndTheMarkOnFileItReplaces) {
  Import(ScoreSheet({"S1,Ama Mensah,30,50"}), "JHS 1", "Mathematics");
  Import(ScoreSheet({"S4,Yaw Asante,10,20"}), "JHS 1", "English");
  // S2 is listed twice with different marks. Both rows are expected as a new learner with nothing
  // on file, because a row is compared with what is stored and not with the rows above it.
  const std::string sheet = ScoreSheet(
      {"S2,Kofi Boateng,20,40.5", "S1,Ama Mensah,35,55", "S4,Yaw Asante,0,0", "S2,Kofi Boateng,21,41"});
  // S4 is on file without a Mathematics mark: neither a new learner nor a mark to replace.
  EXPECT_EQ(
      Preview(sheet, "JHS 1", "Mathematics")["Rows"],
      Json({Row("S2", "Kofi Boateng", Mark(20, 40.5), true),
            Row("S1", "Ama Mensah", Mark(35, 55), false, Mark(30, 50)),
            Row("S4", "Yaw Asante", Mark(0, 0), false), Row("S2", "Kofi Boateng", Mark(21, 41), true)}));
  // Only accepted rows are listed.
  EXPECT_EQ(Preview(ScoreSheet({"S1,Ama Mensah,35,55", "S5,,1,1"}), "JHS 1", "Mathematics")["Rows"],
            Json({Row("S1", "Ama Mensah", Mark(35, 55), false, Mark(30, 50))}));
}

TEST_F(ScoresTest, PreviewWarnsOfMistypedIDsAndMovedLearnersAndNeverBlocks) {
  // These marks are in English Language while the warnings are read for Mathematics, so no row
  // below conflicts with a stored mark and only identity and class are in play.
  Import(ScoreSheet({"AMJ/24/101,Ebo Daniel Agyeman,30,50", "AMJ/24/102,Priscilla Mensah,30,50",
                     "AMJ/24/103,Ewurabena Bonsu,30,50"}),
         "JHS 2B", "English Language");
  Import(ScoreSheet({"S12,Ama Mensah,30,50"}), "JHS 2A", "English Language");
  // The recorded sex decides the pronoun in the last case, "importing moves her to JHS 2B".
  Ok("UpdateStudentDetails", Json::array({Json({{"ID", "S12"}, {"Name", "Ama Mensah"}, {"Sex", "F"}})}));

  // AMJ/24/104 is one digit away from three IDs on file and still wants no warning; those three
  // are listed in the same sheet under their own names. In the mistyped cases AMJ/24/101 is
  // missing from the sheet, and the wording depends on whether the name matches exactly or only
  // the ID is close.
  const struct {
    const char* what;
    std::string sheet;
    std::vector<std::string> want;
  } kCases[] = {
      {"the class with a new learner numbered next",
       ScoreSheet({"AMJ/24/101,Ebo Daniel Agyeman,30,50", "AMJ/24/102,Priscilla Mensah,30,50",
                   "AMJ/24/103,Ewurabena Bonsu,30,50", "AMJ/24/104,Kojo Antwi,30,50"}),
       {}},
      {"a letter O for a zero",
       ScoreSheet({"AMJ/24/1O1,Ebo Daniel Agyeman,30,50", "AMJ/24/102,Priscilla Mensah,30,50",
                   "AMJ/24/103,Ewurabena Bonsu,30,50"}),
       {R"(AMJ/24/1O1 "Ebo Daniel Agyeman" is new, but Ebo Daniel Agyeman is on file as AMJ/24/101: a mistyped ID?)"}},
      {"a letter O for a zero under another spelling",
       ScoreSheet({"AMJ/24/1O1,Ebo D. Agyeman,30,50", "AMJ/24/102,Priscilla Mensah,30,50"}),
       {"AMJ/24/1O1 is new, and close to AMJ/24/101 (Ebo Daniel Agyeman): a mistyped ID?"}},
      {"a learner of another class",
       ScoreSheet({"S12,Ama Mensah,30,50"}),
       {"Ama Mensah (S12) is in JHS 2A; importing moves her to JHS 2B."}},
  };
  // Whole lists are compared, so a missing, an extra or a reordered warning fails the case.
  for (const auto& c : kCases) {
    EXPECT_EQ(Warnings(c.sheet, "JHS 2B"), c.want) << c.what;
  }
  // A warned sheet still imports, as it says.
  const std::string mistyped = ScoreSheet({"AMJ/24/1O1,Ebo Daniel Agyeman,30,50"});
  // The mistyped ID is taken as given: it has no mark yet, so its row counts as inserted even with
  // overwrite off.
  EXPECT_EQ(Commit(mistyped, "JHS 2B", "Mathematics", false), Json({{"Inserted", 1}, {"Skipped", 0}}));
}

TEST_F(ScoresTest, LearnerListedTwiceIsCountedTwice) {
  const std::string sheet = ScoreSheet({"S1,Ama,30,50", "S1,Ama,31,51"});
  // NewCount counts rows, not learners: one ID on two rows gives 2.
  EXPECT_EQ(Preview(sheet, "JHS 1", "Maths")["NewCount"], 2);
  Import(sheet, "JHS 1", "Maths");
  const Json again = Preview(sheet, "JHS 1", "Maths");
  EXPECT_EQ(again["ConflictCount"], 2);
  // The ID list is not reduced to distinct learners either; it keeps one entry per conflicting
  // row, in step with ConflictCount.
  EXPECT_EQ(again["ConflictStudentIDs"], Json({"S1", "S1"}));
}

TEST_F(ScoresTest, BadRowsArePreviewLinesAndRefuseTheWholeCommit) {
  // Row numbers in the messages count the header as row 1, so S1 is row 2 and the blank name of S2
  // is reported for row 3. The 41 of S3 is one over the default class maximum of 40.
  const std::string sheet = ScoreSheet({"S1,Ama,30,50", "S2,,20,40", "S3,Esi,41,60", "S4,Yaw,10,abc"});
  EXPECT_EQ(
      Counts(sheet, "JHS 1", "Maths"),
      Json({{"ParseErrors",
             {"row 3: StudentName is required", "row 4: ClassScore: 41 exceeds the configured maximum of 40",
              "row 5: ExamScore: \"abc\" is not a number"}},
            {"NewCount", 1},
            {"ConflictCount", 0},
            {"ConflictStudentIDs", nullptr}}));
  // S1 is valid on its own, yet three bad rows refuse the whole sheet, and asking to overwrite
  // does not change that.
  EXPECT_EQ(Err("CommitImport", Json::array({sheet, "JHS 1", "Maths", "", true})),
            "3 row(s) still fail validation; fix them before importing");
  // Nothing written: no learner, no score, no history.
  EXPECT_EQ(Err("GetReportCard", Json::array({"S1"})), R"(no such student "S1")");
  EXPECT_EQ(Ok("GetImportHistory"), Json::array());
}

TEST_F(ScoresTest, MaximaComeFromTheSettings) {
  // The settings are read, changed and sent back whole, so the fields not touched here keep their
  // values.
  Json settings = Ok("GetSettings");
  settings["ClassScoreMax"] = 30;
  settings["ExamScoreMax"] = 70;
  Ok("SaveSettings", Json::array({settings}));
  // S1 sits exactly on both maxima and is accepted, so the limits are inclusive. The other two
  // rows exceed one limit each by a half, which shows that fractions are not rounded away before
  // the check.
  const std::string sheet = ScoreSheet({"S1,Ama,30,70", "S2,Kofi,30.5,40", "S3,Esi,20,70.5"});
  EXPECT_EQ(Preview(sheet, "JHS 1", "Maths")["ParseErrors"],
            Json({"row 3: ClassScore: 30.5 exceeds the configured maximum of 30",
                  "row 4: ExamScore: 70.5 exceeds the configured maximum of 70"}));
  EXPECT_EQ(Err("CommitImport", Json::array({sheet, "JHS 1", "Maths", "", true})),
            "2 row(s) still fail validation; fix them before importing");
}

TEST_F(ScoresTest, SheetFailuresPassUpUnchanged) {
  // The second header says Name where StudentName is required and leaves out ExamScore, so both
  // columns are named as missing, in lower case.
  static const struct {
    const char* csv;
    const char* want;
  } kCases[] = {
      {"", "CSV is empty"},
      {"StudentID,Name,ClassScore\nS1,Ama,30\n",
       "CSV is missing required column(s): studentname, examscore (expected StudentID, StudentName, "
       "ClassScore, "
       "ExamScore)"},
  };
  for (const auto& c : kCases) {
    // Preview and commit must give the same text, so a sheet that cannot be read is explained
    // alike at either step.
    EXPECT_EQ(Err("PreviewImport", Json::array({c.csv, "JHS 1", "Maths"})), c.want) << c.csv;
    EXPECT_EQ(Err("CommitImport", Json::array({c.csv, "JHS 1", "Maths", "", true})), c.want) << c.csv;
  }
  // A header alone previews clean, with nothing to count, and cannot be committed.
  EXPECT_EQ(Preview(ScoreSheet({}), "JHS 1", "Maths"), Json({{"ParseErrors", nullptr},
                                                             {"NewCount", 0},
                                                             {"ConflictCount", 0},
                                                             {"ConflictStudentIDs", nullptr},
                                                             {"Rows", Json::array()},
                                                             {"Warnings", Json::array()}}));
  // A sheet without rows has no errors to report, so the commit needs this refusal of its own.
  EXPECT_EQ(Err("CommitImport", Json::array({ScoreSheet({}), "JHS 1", "Maths", "", true})),
            "no valid rows to import");
}

TEST_F(ScoresTest, CommitCreatesLearnersAndWritesScores) {
  // The rows are in neither ID nor name order, so the roster below shows its own sorting: Ama,
  // Esi, Kofi.
  const std::string sheet =
      ScoreSheet({"S2,Kofi Boateng,20,40", "S1,Ama Mensah,30,50", "S3,Esi Owusu,40,60"});
  EXPECT_EQ(Commit(sheet, "JHS 1", "Mathematics", false), Json({{"Inserted", 3}, {"Skipped", 0}}));
  Import(ScoreSheet({"S1,Ama Mensah,30,50"}), "JHS 1", "science");
  Import(ScoreSheet({"S1,Ama Mensah,30,50"}), "JHS 1", "English");
  // By name; subjects in byte order, capitals first.
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1 Ama Mensah JHS 1 [English;Mathematics;science;]",
                                                       "S3 Esi Owusu JHS 1 [Mathematics;]",
                                                       "S2 Kofi Boateng JHS 1 [Mathematics;]"}));
  // A class nobody belongs to gives an empty list, not a failure.
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 9"})), Json::array());

  // The scores are stored as given, under the class and subject of the call.
  const Json summary = Ok("GetClassSummary", Json::array({"JHS 1"}));
  ASSERT_EQ(summary.size(), 3u);
  // The summary runs by learner ID, so S2 is second here, though Kofi comes last in the roster by
  // name.
  EXPECT_EQ(summary[1]["Student"]["ID"], "S2");
  EXPECT_EQ(summary[1]["Subjects"][0]["Subject"], "Mathematics");
  EXPECT_EQ(summary[1]["Subjects"][0]["ClassScore"], 20);
  EXPECT_EQ(summary[1]["Subjects"][0]["ExamScore"], 40);
}

TEST_F(ScoresTest, ExistingScoreSkippedOrOverwrittenAndLearnerMovedEitherWay) {
  // A learner's class and the class a score is filed under are stored apart. The commits below
  // move them one at a time: first the learner alone, then the score.
  Import(ScoreSheet({"S1,Ama Mensah,30,50", "S2,Kofi,20,40"}), "JHS 1", "Maths");
  // Skip mode: the score stays, but the learner takes the sheet's name and class.
  EXPECT_EQ(Commit(ScoreSheet({"S1,Ama K. Mensah,10,10", "S4,Yaw,25,45"}), "JHS 2", "Maths", false),
            Json({{"Inserted", 1}, {"Skipped", 1}}));
  EXPECT_EQ(Roster("JHS 1"), std::vector<std::string>{"S2 Kofi JHS 1 [Maths;]"});
  // S1's Maths score is still filed under JHS 1, so it counts nothing for JHS 2.
  EXPECT_EQ(Roster("JHS 2"),
            (std::vector<std::string>{"S1 Ama K. Mensah JHS 2 []", "S4 Yaw JHS 2 [Maths;]"}));
  // The empty brackets above would look the same for a null list; this pins it down as an empty
  // array.
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 2"}))[0]["ImportedSubjects"], Json::array());
  // The roster goes by the learner's class but the summary by the class on the score, so S1 still
  // comes first in JHS 1 with the original 30, not the sheet's 10.
  EXPECT_EQ(Ok("GetClassSummary", Json::array({"JHS 1"}))[0]["Subjects"][0]["ClassScore"], 30);

  // Overwrite mode replaces the score and files it under the new class.
  EXPECT_EQ(Commit(ScoreSheet({"S1,Ama K. Mensah,11,12"}), "JHS 2", "Maths", true),
            Json({{"Inserted", 1}, {"Skipped", 0}}));
  // Inserted also counts a replaced score. Now that it is filed under JHS 2, S1's Maths appears in
  // that roster.
  EXPECT_EQ(Roster("JHS 2"),
            (std::vector<std::string>{"S1 Ama K. Mensah JHS 2 [Maths;]", "S4 Yaw JHS 2 [Maths;]"}));
  EXPECT_EQ(Ok("GetClassSummary", Json::array({"JHS 2"}))[0]["Subjects"][0]["ExamScore"], 12);
}

TEST_F(ScoresTest, ImportHistoryNewestFirstForTheCurrentTerm) {
  Ok("PreviewImport", Json::array({ScoreSheet({"S1,Ama,30,50"}), "JHS 1", "Maths"}));
  EXPECT_EQ(Ok("GetImportHistory"), Json::array()) << "a preview writes nothing";
  // Maths is committed before English, so a newest-first history must list them the other way
  // round.
  Ok("CommitImport",
     Json::array({ScoreSheet({"S1,Ama,30,50", "S2,Kofi,20,40"}), "JHS 1", "Maths", "", true}));
  Ok("CommitImport", Json::array({ScoreSheet({"S1,Ama,30,50"}), "JHS 1", "English", "Mrs. Ansah", true}));
  const Json history = Ok("GetImportHistory");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["Subject"], "English");
  EXPECT_EQ(history[0]["ImportedBy"], "Mrs. Ansah");
  EXPECT_EQ(history[0]["RowCount"], 1);
  EXPECT_EQ(history[1]["Class"], "JHS 1");
  EXPECT_EQ(history[1]["Subject"], "Maths");
  EXPECT_EQ(history[1]["ImportedBy"], "");
  EXPECT_EQ(history[1]["RowCount"], 2);
  EXPECT_TRUE(history[1]["ImportedAt"].is_string());
  // The times are compared as text, and equality is allowed because two commits in quick
  // succession may carry the same time.
  EXPECT_LE(history[1]["ImportedAt"].get<std::string>(), history[0]["ImportedAt"].get<std::string>());

  // Another term has its own history, and roster coverage.
  UseTerm("2024/2025", "Term 2");
  EXPECT_EQ(Ok("GetImportHistory"), Json::array());
  // Learners belong to no term, so both are still listed, but with no subjects covered in the new
  // one.
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1 Ama JHS 1 []", "S2 Kofi JHS 1 []"}));
}

// A commit that fails in its score write leaves every learner of the sheet as it was.
TEST_F(ScoresTest, FailedScoreWriteChangesNoLearner) {
  Import(ScoreSheet({"S1,Ama Mensah,30,50", "S2,Kofi Boateng,20,40"}), "JHS 1", "Maths");
  // The trigger is added after the first import, which writes a score for S2 and would be refused
  // too. It aborts the score insert of S2 only, the middle row of the next sheet, so the failure
  // comes with rows on both sides of it.
  ExecSql(
      "CREATE TRIGGER refuse_s2 BEFORE INSERT ON score_records WHEN NEW.student_id = 'S2' "
      "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");

  // Each row would change something visible: new names, a new class, a new learner and a new
  // subject. Whatever part of the commit survived would show in the checks below.
  const std::string message =
      Err("CommitImport",
          Json::array({ScoreSheet({"S1,Ama Renamed,31,51", "S2,Kofi Renamed,21,41", "S3,New Learner,10,10"}),
                       "JHS 2", "English", "", true}));
  // The database's own reason must reach the caller; the words around it are left open.
  EXPECT_NE(message.find("refused for the test"), std::string::npos) << message;

  EXPECT_EQ(Roster("JHS 1"),
            (std::vector<std::string>{"S1 Ama Mensah JHS 1 [Maths;]", "S2 Kofi Boateng JHS 1 [Maths;]"}));
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 2"})), Json::array());
  EXPECT_EQ(Err("GetReportCard", Json::array({"S3"})), R"(no such student "S3")");
  // The one entry left is the Maths import from the start of the test.
  EXPECT_EQ(Ok("GetImportHistory").size(), 1u) << "no English score of the sheet was kept";
}

}  // namespace
}  // namespace ruro::app::testing
