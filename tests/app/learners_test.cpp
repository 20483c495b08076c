// Learners' details: set by hand, added by hand, brought in by a class list, and kept
// by every score import.
#include <fmt/format.h>

#include "base/base64.hpp"
#include "fixture.hpp"
#include "workbook/workbook.hpp"

namespace ruro::app::testing {
namespace {

using workbook::TemplateSheet;

// SetUp puts these two classes into the settings. The tests use names outside them, such as "JHS
// 3", where a class must be unknown.
constexpr const char* kClass = "JHS 1";
constexpr const char* kOtherClass = "JHS 2";

// Builds a learner in the shape the operations take. The defaults, empty text and age 0, mean that
// nothing is recorded. Class and photo are part of the shape even where an operation ignores them,
// so that tests can send values that must not be stored.
Json Learner(const std::string& id, const std::string& name, const std::string& class_name,
             const std::string& sex = "", std::int64_t age = 0, const std::string& house = "",
             const std::string& photo = "") {
  return {{"ID", id},   {"Name", name},          {"Class", class_name}, {"Sex", sex},
          {"Age", age}, {"HouseSection", house}, {"PhotoPath", photo}};
}

// "StudentID,StudentName,Sex,Age,HouseSection\n" followed by the given lines.
std::string ClassList(std::initializer_list<std::string_view> rows) {
  std::string text = "StudentID,StudentName,Sex,Age,HouseSection\n";
  for (const auto row : rows) (text += row) += '\n';
  return text;
}

// Each test starts with S1 and S2 in JHS 1 and S9 in JHS 2. Score imports put them there, so they
// have a name and a class but no sex, age, house or photo. The refusal tests compare the rosters
// with exactly this state, so a change to the imports below changes what they expect.
class LearnersTest : public AppTest {
 protected:
  void SetUp() override {
    // Has to come first: it starts the App and binds the operations that the calls below use.
    AppTest::SetUp();
    UseTerm("2025-2026", "Term 1");
    // The settings are read, changed and saved as a whole, so what this does not touch keeps its
    // value.
    Json settings = Ok("GetSettings");
    settings["Classes"] =
        Json::array({{{"Name", kClass}, {"Level", "JHS"}}, {{"Name", kOtherClass}, {"Level", "JHS"}}});
    for (auto& level : settings["LevelSubjects"]) {
      // Other levels keep their subjects. Two plain strings in the braces make a JSON array.
      if (level["Level"] == "JHS") level["Subjects"] = Json({"Mathematics", "English Language"});
    }
    Ok("SaveSettings", Json::array({settings}));
    Import(ScoreSheet({"S1,Ama Mensah,30,50", "S2,Kofi Boateng,20,40"}), kClass, "Mathematics");
    Import(ScoreSheet({"S9,Yaw Asante,25,45"}), kOtherClass, "Mathematics");
  }

  // "ID Name Class Sex Age House Photo" of each learner of the class, in roster order.
  std::vector<std::string> Roster(const std::string& class_name) {
    std::vector<std::string> lines;
    for (const auto& e : Ok("GetRoster", Json::array({class_name}))) {
      const Json& s = e["Student"];
      // An empty field still leaves its space, so a learner with nothing recorded reads "S2 Kofi
      // Boateng JHS 1  0  ": two spaces before the age for the missing sex, and two after it for
      // house and photo. The expected lines in the tests depend on these spaces.
      lines.push_back(fmt::format("{} {} {} {} {} {} {}", s["ID"].get<std::string>(),
                                  s["Name"].get<std::string>(), s["Class"].get<std::string>(),
                                  s["Sex"].get<std::string>(), s["Age"].get<std::int64_t>(),
                                  s["HouseSection"].get<std::string>(), s["PhotoPath"].get<std::string>()));
    }
    return lines;
  }

  // Downloads through the scripted save dialog; the written file's bytes.
  std::string Download(const Json& args, const std::string& name) {
    const std::string path = (tmp_.path() / name).string();
    // Queued before the call, because the operation opens the dialog while it runs and fails if no
    // answer is waiting.
    dialogs_.AnswerSave(path);
    EXPECT_EQ(Ok("DownloadClassListTemplate", args), path);
    return ReadFile(path);
  }
};

using Lines = std::vector<std::string>;

TEST_F(LearnersTest, UpdateSetsNameAndDetailsAndKeepsClassAndPhoto) {
  // Written straight into the database because UpdateStudentDetails does not take a photo. Only
  // the path text matters here; no such file exists.
  ExecSql("UPDATE students SET photo_path = '/photos/S1.png' WHERE id = 'S1'");
  // The class and photo sent are not the learner's: they stay as stored.
  Ok("UpdateStudentDetails",
     Json::array({Learner("S1", "  Ama A. Mensah ", kOtherClass, "F", 12, " Aggrey ", "/elsewhere.png")}));
  EXPECT_EQ(Roster(kClass),
            (Lines{"S1 Ama A. Mensah JHS 1 F 12 Aggrey /photos/S1.png", "S2 Kofi Boateng JHS 1  0  "}));
  // Blank and 0 clear what is recorded.
  Ok("UpdateStudentDetails", Json::array({Learner("S1", "Ama Mensah", kClass)}));
  // The photo survives although the update sent an empty path, so blank clears only sex, age and
  // house.
  EXPECT_EQ(Roster(kClass)[0], "S1 Ama Mensah JHS 1  0  /photos/S1.png");
  // The details reach the report card.
  Ok("UpdateStudentDetails", Json::array({Learner("S2", "Kofi Boateng", kClass, "M", 30, "Blue")}));
  const Json card = Ok("GetReportCard", Json::array({"S2"}));
  EXPECT_EQ(card["Summary"]["Student"]["Sex"], "M");
  EXPECT_EQ(card["Summary"]["Student"]["HouseSection"], "Blue");
}

// Each case breaks one rule, and the message must match word for word. The ages 1 and 31 lie just
// outside the limits; 2 and 30 are accepted in the tests for adding and updating. Sex must be the
// capital letter itself and the class must match in case, so "f" and "jhs 1" are refused. " S9 "
// is trimmed before the lookup, which is why it is found in JHS 2.
TEST_F(LearnersTest, RefusedDetailsChangeNothing) {
  // One character over the limit of 60.
  const std::string long_house(61, 'h');
  const struct {
    const char* op;
    Json student;
    std::string want;
  } kCases[] = {
      {"UpdateStudentDetails", Learner("S7", "Esi", kClass), "No learner with ID \"S7\" is on file."},
      {"UpdateStudentDetails", Learner("S1", "   ", kClass), "Enter the learner's name."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "Female"), "Sex must be F, M or left blank."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "f"), "Sex must be F, M or left blank."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "F", 1),
       "Age must be from 2 to 30 years, or left blank."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "F", 31),
       "Age must be from 2 to 30 years, or left blank."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "F", -12),
       "Age must be from 2 to 30 years, or left blank."},
      {"UpdateStudentDetails", Learner("S1", "Ama", kClass, "F", 12, long_house),
       "House/Section must be at most 60 characters."},
      {"AddStudent", Learner(" ", "Esi", kClass), "Enter the learner's ID."},
      {"AddStudent", Learner("S7", "", kClass), "Enter the learner's name."},
      {"AddStudent", Learner("S7", "Esi", "JHS 3"),
       "There is no class \"JHS 3\" in Settings; add the class there first."},
      {"AddStudent", Learner("S7", "Esi", "jhs 1"),
       "There is no class \"jhs 1\" in Settings; add the class there first."},
      {"AddStudent", Learner("S7", "Esi", kClass, "X"), "Sex must be F, M or left blank."},
      {"AddStudent", Learner("S7", "Esi", kClass, "", 45), "Age must be from 2 to 30 years, or left blank."},
      {"AddStudent", Learner("S7", "Esi", kClass, "", 0, long_house),
       "House/Section must be at most 60 characters."},
      {"AddStudent", Learner(" S9 ", "Yaw", kClass),
       "A learner with ID \"S9\" is already on file, in class JHS 2."},
  };
  for (const auto& c : kCases) EXPECT_EQ(Err(c.op, Json::array({c.student})), c.want) << c.student.dump();
  // Compared once after all the cases, so a refused call that had stored anything would show here.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama Mensah JHS 1  0  ", "S2 Kofi Boateng JHS 1  0  "}));
  EXPECT_EQ(Roster(kOtherClass), (Lines{"S9 Yaw Asante JHS 2  0  "}));
}

// The ID and name are trimmed, and the photo path sent is dropped: a new learner starts without
// one. The roster runs by name and not by ID, so S3 Esi comes between S1 Ama and S2 Kofi.
TEST_F(LearnersTest, AddStudentJoinsTheClassWithoutAPhoto) {
  Ok("AddStudent", Json::array({Learner(" S3 ", " Esi Owusu ", kClass, "F", 2, "Red", "/stolen.png")}));
  Ok("AddStudent", Json::array({Learner("S4", "Yaw", kOtherClass)}));
  EXPECT_EQ(Roster(kClass),
            (Lines{"S1 Ama Mensah JHS 1  0  ", "S3 Esi Owusu JHS 1 F 2 Red ", "S2 Kofi Boateng JHS 1  0  "}));
  // "Yaw" sorts before "Yaw Asante", so the new learner comes first.
  EXPECT_EQ(Roster(kOtherClass)[0], "S4 Yaw JHS 2  0  ");
  // An ID on file is taken, whichever class is asked for.
  EXPECT_EQ(Err("AddStudent", Json::array({Learner("S3", "Esi", kOtherClass)})),
            "A learner with ID \"S3\" is already on file, in class JHS 1.");
}

TEST_F(LearnersTest, ClassListAddsNewLearnersAndUpdatesThoseOnFile) {
  // Gives S1 details on file, so the blank cells of the sheet below have something to keep.
  Ok("UpdateStudentDetails", Json::array({Learner("S1", "Ama Mensah", kClass, "F", 12, "Aggrey")}));
  // Unlike the form for one learner, a class list also takes words for the sex: boy is read as M
  // and Girl as F. The quotes around "Owusu, Esi" keep its comma inside the name.
  const std::string sheet = ClassList({
      "S1,Ama B. Mensah,,,",  // blank cells keep what is on file
      "S2,Kofi Boateng,boy,13,Blue",
      "S3,\"Owusu, Esi\",Girl,11,",
  });
  // The rows as read: a blank cell shows empty (no age: null), since it keeps what is on file.
  const auto row = [](const char* id, const char* name, const char* sex, Json age, const char* house,
                      bool added) {
    // The age is passed as Json so that a row can hold either a number or null. Null means that
    // the cell was blank, whereas a learner on file without an age has 0.
    return Json({{"StudentID", id},
                 {"StudentName", name},
                 {"Sex", sex},
                 {"Age", std::move(age)},
                 {"HouseSection", house},
                 {"NewLearner", added}});
  };
  EXPECT_EQ(Ok("PreviewClassList", Json::array({sheet, "csv", kClass})),
            Json({{"ParseErrors", nullptr},
                  {"NewCount", 1},
                  {"UpdateCount", 2},
                  {"Rows",
                   {row("S1", "Ama B. Mensah", "", nullptr, "", false),
                    row("S2", "Kofi Boateng", "M", 13, "Blue", false),
                    row("S3", "Owusu, Esi", "F", 11, "", true)}}}));
  // The preview wrote nothing.
  EXPECT_EQ(Roster(kClass).size(), 2u);

  EXPECT_EQ(Ok("CommitClassList", Json::array({sheet, "csv", kClass})), Json({{"Added", 1}, {"Updated", 2}}));
  // S1 takes the new name but keeps F, 12 and Aggrey, since those cells were blank. S3 has no
  // house and no photo, hence the two spaces at the end of its line.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama B. Mensah JHS 1 F 12 Aggrey ", "S2 Kofi Boateng JHS 1 M 13 Blue ",
                                   "S3 Owusu, Esi JHS 1 F 11  "}));
}

// Rows are numbered with the header as row 1, so S9 stands in row 3 and S3 in row 4. Rows with an
// error count as neither new nor updated: only S4 and S1 are left, one of each. The commit refuses
// the list as a whole, so these two are not stored either.
TEST_F(LearnersTest, ARowOnFileInAnotherClassOrAnyBadRowRefusesTheWholeList) {
  const std::string sheet = ClassList({
      "S1,Ama,F,12,",
      "S9,Yaw Asante,M,14,",  // on file in JHS 2
      "S3,Esi,X,11,",
      "S4,Kwame,M,10,",
  });
  Json failing = Ok("PreviewClassList", Json::array({sheet, "csv", kClass}));
  // Only the errors and the counts matter here, so the rows are left out of the comparison.
  failing.erase("Rows");
  EXPECT_EQ(
      failing,
      Json({{"ParseErrors",
             {"row 3: learner S9 is on file in class JHS 2; move learners between classes with Promotion",
              "row 4: Sex: \"X\" is not F or M (Female, Male, Girl and Boy also do)"}},
            {"NewCount", 1},
            {"UpdateCount", 1}}));
  // The number equals the count of errors in the preview above.
  EXPECT_EQ(Err("CommitClassList", Json::array({sheet, "csv", kClass})),
            "2 row(s) still fail validation; fix them before importing");
  // Nothing stored: S1 keeps no details, S4 is not added, S9 stays in its class.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama Mensah JHS 1  0  ", "S2 Kofi Boateng JHS 1  0  "}));
  EXPECT_EQ(Roster(kOtherClass), (Lines{"S9 Yaw Asante JHS 2  0  "}));

  // The same learner listed under the class it is in passes.
  EXPECT_EQ(Ok("CommitClassList", Json::array({ClassList({"S9,Yaw Asante,M,14,"}), "csv", kOtherClass})),
            Json({{"Added", 0}, {"Updated", 1}}));
}

TEST_F(LearnersTest, AFailedWriteStoresNoRowOfTheList) {
  // The update of S2, the transaction's last step, fails.
  ExecSql(
      "CREATE TRIGGER refuse BEFORE UPDATE ON students WHEN NEW.id = 'S2' BEGIN SELECT RAISE(ABORT, 'disk "
      "trouble'); END;");
  // S3 would be added and S1 updated before the trigger stops S2, so both writes have to be rolled
  // back.
  const std::string sheet = ClassList({"S3,Esi,F,11,", "S1,Ama,F,12,Red", "S2,Kofi,M,13,"});
  // The trigger's own text follows the step that failed and the learner it failed on.
  EXPECT_EQ(Err("CommitClassList", Json::array({sheet, "csv", kClass})),
            "update student \"S2\": disk trouble");
  // S3 is absent, and S1 has neither the shortened name nor the new details: the roster is as
  // SetUp left it.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama Mensah JHS 1  0  ", "S2 Kofi Boateng JHS 1  0  "}));
}

TEST_F(LearnersTest, ClassListRefusals) {
  // A sheet with nothing wrong in it, so the cases that use it fail for the class, the format or
  // the kind of file and not for a row.
  const std::string good = ClassList({"S3,Esi,F,11,"});
  const struct {
    const char* op;
    Json args;
    std::string want;
  } kCases[] = {
      {"PreviewClassList", Json::array({good, "csv", "JHS 3"}),
       "There is no class \"JHS 3\" in Settings; add the class there first."},
      {"CommitClassList", Json::array({good, "csv", ""}),
       "There is no class \"\" in Settings; add the class there first."},
      {"PreviewClassList", Json::array({good, "ods", kClass}), "no class list format \"ods\""},
      {"PreviewClassList", Json::array({"", "csv", kClass}), "CSV is empty"},
      {"PreviewClassList", Json::array({ScoreSheet({"S3,Esi,1,2"}), "csv", kClass}),
       "CSV is missing required column(s): sex, age, housesection (expected StudentID, StudentName, Sex, "
       "Age, "
       "HouseSection)"},
      {"CommitClassList", Json::array({ClassList({}), "csv", kClass}), "no valid rows to import"},
      {"CommitClassList", Json::array({"not base64!", "xlsx", kClass}),
       "the workbook did not arrive whole; choose it again"},
      {"PreviewClassList", Json::array({base64::Encode(good), "xlsx", kClass}),
       "this file holds plain text, as a CSV sheet does, not an Excel workbook; rename it to end in .csv, or "
       "save "
       "it from Excel as \"Excel Workbook (.xlsx)\""},
      {"DownloadClassListTemplate", Json::array({"JHS 3", "csv"}),
       "There is no class \"JHS 3\" in Settings; add the class there first."},
      {"DownloadClassListTemplate", Json::array({kClass, "ods"}), "no template format \"ods\""},
  };
  // The two xlsx cases fail at different steps. "not base64!" cannot be decoded at all, while the
  // encoded CSV decodes well and is then recognised as plain text.
  for (const auto& c : kCases) EXPECT_EQ(Err(c.op, c.args), c.want) << c.op << " " << c.args.dump();
  EXPECT_EQ(Roster(kClass).size(), 2u);
  // The template downloads check class and format before they open the save dialog. No answer was
  // scripted, so a dialog would also have changed the message.
  EXPECT_EQ(dialogs_.SaveRequestCount(), 0u);
}

// A class list row uses the same type as a score row, with the age in the place of the first score
// and the second left empty. The sheet is called "Pupils" to show that its name plays no part.
TEST_F(LearnersTest, ClassListFromAWorkbookReadsItsFirstVisibleSheet) {
  // The list is read from the first visible sheet, whatever its name.
  const TemplateSheet list{TemplateSheet::Kind::ClassList,
                           "Pupils",
                           "",
                           0,
                           0,
                           {{"S2", "Kofi Boateng", 13, std::nullopt, "M", "Blue"},
                            {"S3", "Esi Owusu", std::nullopt, std::nullopt, "", ""}}};
  // The class given here is stored in the workbook, and the commit for JHS 2 below is refused
  // because of it.
  auto bytes = workbook::WriteXlsx({kClass, "", {list}});
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::string book = base64::Encode(*bytes);
  // S2 is on file and S3 is not, so the preview counts one update and one new learner.
  EXPECT_EQ(Ok("PreviewClassList", Json::array({book, "xlsx", kClass}))["UpdateCount"], 1);
  EXPECT_EQ(Ok("PreviewClassList", Json::array({book, "xlsx", kClass}))["NewCount"], 1);
  // A class list the program made for one class is not taken for another.
  EXPECT_EQ(Err("CommitClassList", Json::array({book, "xlsx", kOtherClass})),
            "this class list was made for JHS 1, not JHS 2; choose JHS 1 as the class");
  EXPECT_EQ(Ok("CommitClassList", Json::array({book, "xlsx", kClass})), Json({{"Added", 1}, {"Updated", 1}}));
  // Both learners went into JHS 1, and the refused commit for JHS 2 left no trace. S3 had only
  // blank cells, so nothing but the name is recorded.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama Mensah JHS 1  0  ", "S3 Esi Owusu JHS 1  0  ",
                                   "S2 Kofi Boateng JHS 1 M 13 Blue "}));
}

// A template must survive being downloaded and imported again without an edit. The name of S1 has
// a letter outside ASCII and quotes, and its house has a comma, since these are what a careless
// CSV writer would damage.
TEST_F(LearnersTest, TemplatesHoldTheClassAndReadBackUnchanged) {
  Ok("UpdateStudentDetails",
     Json::array({Learner("S1", "Ɛkua \"Ama\" Mensah", kClass, "F", 12, "Aggrey, Red")}));
  const Lines before = Roster(kClass);

  const std::string csv = Download(Json::array({kClass, "csv"}), "list.csv");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 1 Class List.csv");
  // The three leading bytes are the UTF-8 mark by which Excel recognises the encoding. Text cells
  // are quoted with inner quotes doubled, so "Ama" becomes ""Ama"", while sex and age stand bare
  // and a missing age is an empty cell. Kofi comes first because Ɛ sorts after the ASCII letters.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "StudentID,StudentName,Sex,Age,HouseSection\r\n"
            "\"S2\",\"Kofi Boateng\",,,\"\"\r\n"
            "\"S1\",\"Ɛkua \"\"Ama\"\" Mensah\",F,12,\"Aggrey, Red\"\r\n");
  const std::string xlsx = Download(Json::array({kClass, "xlsx"}), "list.xlsx");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 1 Class List.xlsx");
  auto book = workbook::Read(xlsx);
  ASSERT_TRUE(book) << book.error().message();
  using Rows = std::vector<std::vector<std::string>>;
  // The row of S2 ends after the name: the blank cells behind it are not read back. The age
  // arrives as the text "12".
  EXPECT_EQ(book->sheets.front().rows, (Rows{{"StudentID", "StudentName", "Sex", "Age", "HouseSection"},
                                             {"S2", "Kofi Boateng"},
                                             {"S1", "Ɛkua \"Ama\" Mensah", "F", "12", "Aggrey, Red"}}));

  // CSV is handed over as plain text, but a workbook is binary and travels as base64.
  for (const auto& [data, format] : {std::pair{csv, "csv"}, std::pair{base64::Encode(xlsx), "xlsx"}}) {
    Json preview = Ok("PreviewClassList", Json::array({data, format, kClass}));
    preview.erase("Rows");
    EXPECT_EQ(preview, Json({{"ParseErrors", nullptr}, {"NewCount", 0}, {"UpdateCount", 2}})) << format;
    EXPECT_EQ(Ok("CommitClassList", Json::array({data, format, kClass})),
              Json({{"Added", 0}, {"Updated", 2}}));
    // Both learners count as updated, yet the roster is the same as before the download, so
    // neither format altered a value on the way.
    EXPECT_EQ(Roster(kClass), before) << format;
  }

  // A class with no learners yet gives the header alone.
  Json settings = Ok("GetSettings");
  // The slash belongs to the class name but cannot stand in a file name, so the suggested name
  // below reads "Basic 6A".
  settings["Classes"].push_back({{"Name", "Basic 6/A"}, {"Level", "Primary"}});
  Ok("SaveSettings", Json::array({settings}));
  EXPECT_EQ(Download(Json::array({"Basic 6/A", "csv"}), "empty.csv"),
            "\xEF\xBB\xBFStudentID,StudentName,Sex,Age,HouseSection\r\n");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "Basic 6A Class List.csv");
  // A cancelled dialog writes nothing and is no error.
  dialogs_.AnswerSave(std::string());
  // The empty answer queued above stands for cancelling, and the operation returns it as an empty
  // path.
  EXPECT_EQ(Ok("DownloadClassListTemplate", Json::array({kClass, "xlsx"})), "");
}

// A score import writes the learner's name and class, which must not wipe the sex, age, house and
// photo recorded by other means. The test sends S1 and S9 through each kind of import in turn and
// checks the details once at the end.
TEST_F(LearnersTest, ScoreImportsKeepEveryLearnersDetails) {
  ExecSql("UPDATE students SET photo_path = '/photos/S1.png' WHERE id = 'S1'");
  Ok("UpdateStudentDetails", Json::array({Learner("S1", "Ama Mensah", kClass, "F", 12, "Aggrey")}));
  Ok("UpdateStudentDetails", Json::array({Learner("S9", "Yaw Asante", kOtherClass, "M", 14, "Blue")}));

  // A CSV sheet that renames S1 and moves S9 to JHS 1.
  Import(ScoreSheet({"S1,Ama B. Mensah,31,51", "S9,Yaw K. Asante,20,40"}), kClass, "English Language");
  // One sheet of a workbook, and a class workbook with attendance.
  const auto sheet = [](const std::string& subject, std::vector<workbook::TemplateRow> rows) {
    return TemplateSheet{TemplateSheet::Kind::Scores, subject, subject, 40, 60, std::move(rows)};
  };
  // A workbook with a single score sheet, committed by the name of that sheet; it renames S1 once
  // more.
  auto one = workbook::WriteXlsx(
      {kClass, "2025-2026 Term 1", {sheet("Mathematics", {{"S1", "Ama C. Mensah", 32, 52}})}});
  ASSERT_TRUE(one) << one.error().message();
  Ok("CommitWorkbookSheet",
     Json::array({base64::Encode(*one), "Mathematics", kClass, "Mathematics", "", true}));
  // Scores for S9 and attendance for S1, so each of the two learners passes through a different
  // kind of sheet in the same commit.
  auto whole = workbook::WriteXlsx({kClass,
                                    "2025-2026 Term 1",
                                    {sheet("Mathematics", {{"S9", "Yaw Asante", 33, 53}}),
                                     {TemplateSheet::Kind::Attendance,
                                      std::string(workbook::kAttendanceSheet),
                                      "",
                                      0,
                                      0,
                                      {{"S1", "Ama C. Mensah", 50, 60}}}}});
  ASSERT_TRUE(whole) << whole.error().message();
  Ok("CommitClassWorkbook", Json::array({base64::Encode(*whole), kClass, "", true}));

  // S1 has the name from the later imports and S9 has moved from JHS 2 to JHS 1, where its name
  // went to "Yaw K. Asante" and back. The sex, age, house and photo set at the start are all still
  // there.
  EXPECT_EQ(Roster(kClass), (Lines{"S1 Ama C. Mensah JHS 1 F 12 Aggrey /photos/S1.png",
                                   "S2 Kofi Boateng JHS 1  0  ", "S9 Yaw Asante JHS 1 M 14 Blue "}));
}

}  // namespace
}  // namespace ruro::app::testing
