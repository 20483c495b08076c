// Templates handed out from the roster, and workbooks brought back: one sheet for a
// subject, or a whole class workbook committed in one transaction.
#include <map>

#include "base/base64.hpp"
#include "fixture.hpp"
#include "workbook/workbook.hpp"

namespace ruro::app::testing {
namespace {

using workbook::TemplateRow;
using workbook::TemplateSheet;

// The learners, workbooks and calls below share this class name, and a workbook made for another
// one is refused.
constexpr const char* kClass = "JHS 2B";
// This must equal the two arguments of UseTerm in SetUp joined by a space, because a workbook's
// term is compared with the current term.
constexpr const char* kTerm = "2025-2026 Term 1";
// The name has 38 characters. Cut to 31 it becomes "Religious and Moral Education (", the sheet
// name the tests expect, so the sheet name alone no longer tells the subject.
const std::string kLongSubject = "Religious and Moral Education (R.M.E.)";  // over Excel's 31 characters

// Tests work in two directions. Download fetches a file the program writes and checks its
// contents; Base64Of builds a filled workbook in memory and hands it to the preview and commit
// calls. Stored then reads back the marks, so a test can show what a commit changed and what it
// left alone.
class WorkbooksTest : public AppTest {
 protected:
  // The settings are fetched, changed and saved as a whole, so values the tests do not touch stay
  // as they were. The class and its subjects are set up before the import that makes S1, S2 and S3
  // known. Only Mathematics has marks afterwards; the other two subjects start empty.
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2025-2026", "Term 1");
    Json settings = Ok("GetSettings");
    settings["Classes"] = Json::array({{{"Name", kClass}, {"Level", "JHS"}}});
    // The order of this list is the order of the subject sheets in the class workbook.
    for (auto& level : settings["LevelSubjects"]) {
      if (level["Level"] == "JHS")
        level["Subjects"] = Json({"Mathematics", "English Language", kLongSubject});
    }
    Ok("SaveSettings", Json::array({settings}));
    Import(ScoreSheet({"S1,Ɛkua Mensah,30,50", "S2,Kofi Boateng,20,40", "S3,Ama Owusu,35,55"}), kClass,
           "Mathematics");
  }

  // A workbook as a teacher brings it back: the program's own template with marks in it.
  static std::string Base64Of(const std::vector<TemplateSheet>& sheets,
                              const std::string& class_name = kClass, const std::string& term = kTerm) {
    // The class and term are written into the workbook along with the sheets. Tests pass other
    // values here to get a workbook that belongs elsewhere.
    auto bytes = workbook::WriteXlsx({class_name, term, sheets});
    // A fatal ASSERT needs a function returning void, so this one only records the failure. The
    // function then goes on with empty bytes, and the calling test runs to its end.
    EXPECT_TRUE(bytes) << bytes.error().message();
    return base64::Encode(bytes.value_or(""));
  }
  // The sheet name and the subject are given apart because they can differ: a long subject has a
  // shortened sheet name, and an empty subject makes a sheet that belongs to none. A row's two
  // marks may be left empty with {}, which stands for a learner not yet filled in.
  static TemplateSheet Scores(const std::string& name, const std::string& subject,
                              std::vector<TemplateRow> rows) {
    return {TemplateSheet::Kind::Scores, name, subject, 40, 60, std::move(rows)};
  }
  // Attendance belongs to no subject, so that text stays empty. The rows use the same two number
  // cells as a score sheet, here for days present and total school days.
  static TemplateSheet Attendance(std::vector<TemplateRow> rows) {
    return {TemplateSheet::Kind::Attendance, "Attendance", "", 0, 0, std::move(rows)};
  }

  // Downloads through the scripted save dialog; the written file's bytes.
  std::string Download(std::string_view op, const Json& args, const std::string& name) {
    const std::string path = (tmp_.path() / name).string();
    // The answer has to be in place before the call, since the dialog is opened while the
    // operation runs. The operation returns the chosen path, which is checked before the file is
    // read.
    dialogs_.AnswerSave(path);
    EXPECT_EQ(Ok(op, args), path);
    return ReadFile(path);
  }

  // "ID class/exam; ..." of the subject's marks stored for the class this term, by ID.
  std::string Stored(const std::string& subject) {
    // The map sorts by ID, so the text does not depend on the order of the summary, which may
    // follow names. A learner without a mark in the subject has no entry, and a subject without
    // any marks gives an empty text. Example: S1 with 12.5 and 39.5 becomes "S1 12.5/39.5; ".
    std::map<std::string, std::string> marks;
    for (const auto& s : Ok("GetClassSummary", Json::array({kClass}))) {
      for (const auto& r : s["Subjects"]) {
        if (r["Subject"] == subject)
          marks[s["Student"]["ID"]] = r["ClassScore"].dump() + "/" + r["ExamScore"].dump();
      }
    }
    std::string out;
    for (const auto& [id, mark] : marks) out += id + " " + mark + "; ";
    return out;
  }
};

TEST_F(WorkbooksTest, ClassWorkbookHoldsTheRosterAndWhatIsOnFile) {
  // Only S2 gets days, so the attendance sheet below has one filled row between two open ones.
  Ok("CommitAttendanceImport", Json::array({AttendanceSheet({"S2,58,60"})}));
  const std::string bytes = Download("DownloadClassWorkbook", Json::array({kClass}), "book.xlsx");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 2B Scores Workbook - 2025-2026 Term 1.xlsx");

  auto book = workbook::Read(bytes);
  ASSERT_TRUE(book) << book.error().message();
  std::vector<std::string> names;
  // The mark behind the name lets one comparison check the order, the names and which sheet is
  // hidden.
  for (const auto& s : book->sheets) names.push_back(s.name + (s.hidden ? " (hidden)" : ""));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Mathematics", "English Language", "Religious and Moral Education (",
                                      "Attendance", "radaruv Ruro (hidden)"}));
  using Rows = std::vector<std::vector<std::string>>;
  // Roster order (by name), the marks on file filled in, none for a subject without any.
  EXPECT_EQ(book->sheets[0].rows, (Rows{{"StudentID", "StudentName", "ClassScore", "ExamScore"},
                                        {"S3", "Ama Owusu", "35", "55"},
                                        {"S2", "Kofi Boateng", "20", "40"},
                                        {"S1", "Ɛkua Mensah", "30", "50"}}));
  // A row read back ends at its last filled cell: without marks it has two cells, although the
  // header has four.
  EXPECT_EQ(book->sheets[1].rows[1], (std::vector<std::string>{"S3", "Ama Owusu"}));
  EXPECT_EQ(book->sheets[3].rows, (Rows{{"StudentID", "StudentName", "DaysPresent", "TotalSchoolDays"},
                                        {"S3", "Ama Owusu"},
                                        {"S2", "Kofi Boateng", "58", "60"},
                                        {"S1", "Ɛkua Mensah"}}));
  const auto index = workbook::ReadIndex(*book);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->class_name, kClass);
  EXPECT_EQ(index->term_key, kTerm);
  // The shortened sheet name leads back to the full subject through the index, which is how marks
  // on that sheet can be matched to a subject over 31 characters.
  EXPECT_EQ(index->subject_of_sheet.at("Religious and Moral Education ("), kLongSubject);

  // Brought back untouched, it changes nothing: every mark is already on file.
  const Json preview = Ok("PreviewClassWorkbook", Json::array({base64::Encode(bytes), kClass}));
  // A conflict means that a mark is already stored, even if the new one is equal; all three
  // learners have one in Mathematics.
  EXPECT_EQ(preview["Sheets"][0]["ConflictCount"], 3);
  EXPECT_EQ(preview["Sheets"][1]["Status"], "not filled in");
  EXPECT_EQ(preview["Sheets"][2]["Status"], "not filled in");
  EXPECT_EQ(preview["Sheets"][3]["Status"], "attendance");
  // For attendance this counts the rows with days filled in. S2 is counted although the same 58 of
  // 60 days are stored already.
  EXPECT_EQ(preview["Sheets"][3]["NewCount"], 1);
}

TEST_F(WorkbooksTest, ClassWorkbookCommitsEverySheetAndLeavesTheRestAlone) {
  // The sheets cover the different outcomes side by side: marks already on file, new marks, a
  // sheet left open, a sheet without a subject, and attendance. Each expected status below goes by
  // the sheet's position in this list, counted from 0.
  const std::string book = Base64Of({
      Scores("Mathematics", "Mathematics", {{"S1", "Ɛkua Mensah", 31, 51}, {"S2", "Kofi Boateng", 20, 40}}),
      // A learner who joined late gets a row of their own; S3 has no English mark yet.
      Scores("English Language", "English Language",
             {{"S1", "Ɛkua Mensah", 12.5, 39.5}, {"S3", "Ama Owusu", {}, {}}, {"S4", "Yaw Asante", 10, 20}}),
      Scores("Religious and Moral Education (", kLongSubject, {{"S1", "Ɛkua Mensah", {}, {}}}),
      Scores("Notes", "", {{"S1", "Ɛkua Mensah", 1, 1}}),
      Attendance(
          {{"S4", "Yaw Asante", 55, 60}, {"S1", "Ɛkua Mensah", 60, 60}, {"S2", "Kofi Boateng", {}, {}}}),
  });
  const Json preview = Ok("PreviewClassWorkbook", Json::array({book, kClass}));
  const auto sheet = [&](int i, const char* field) { return preview["Sheets"][i][field]; };
  EXPECT_EQ(sheet(0, "Status"), "scores");
  // Both rows meet a stored mark, S1 with different values (31/51 against 30/50) and S2 with the
  // same ones, so neither is new.
  EXPECT_EQ(sheet(0, "NewCount"), 0);
  EXPECT_EQ(sheet(0, "ConflictStudentIDs"), Json({"S1", "S2"}));
  EXPECT_EQ(sheet(0, "Rows").size(), 2u);
  // The second row is S2, whose stored 20 and 40 add up to 60.
  EXPECT_EQ(sheet(0, "Rows")[1]["OnFile"]["Total"], 60);
  EXPECT_EQ(sheet(1, "Subject"), "English Language");
  // S1 and S4 are new in this subject. The open row of S3 is passed over and is not an error.
  EXPECT_EQ(sheet(1, "NewCount"), 2);
  EXPECT_EQ(sheet(1, "ParseErrors"), nullptr);
  EXPECT_EQ(sheet(2, "Status"), "not filled in");
  EXPECT_EQ(sheet(2, "Subject"), kLongSubject);
  // A sheet that matches no subject is reported but does not hold back the others: the workbook
  // stays committable.
  EXPECT_EQ(sheet(3, "Status"), "no such subject");
  // S4 is new in this very workbook; attendance may name them.
  EXPECT_EQ(sheet(4, "Status"), "attendance");
  // S4 and S1 have days; the open row of S2 is not counted.
  EXPECT_EQ(sheet(4, "NewCount"), 2);
  EXPECT_EQ(preview["ConflictCount"], 2);
  EXPECT_EQ(preview["Committable"], true);

  // The last argument, false, keeps marks already on file and skips the new ones for them. The
  // outcome lists the score sheets that had marks, even where every row was skipped, and gives
  // attendance as a separate count. The open sheet and "Notes" do not appear.
  const Json outcome = Ok("CommitClassWorkbook", Json::array({book, kClass, "Mrs. Adjei", false}));
  EXPECT_EQ(outcome, Json::parse(R"({"Sheets":[
      {"Sheet":"Mathematics","Subject":"Mathematics","Inserted":0,"Skipped":2},
      {"Sheet":"English Language","Subject":"English Language","Inserted":2,"Skipped":0}],
      "AttendanceSaved":2})"));
  EXPECT_EQ(Stored("Mathematics"), "S1 30/50; S2 20/40; S3 35/55; ");  // skipped, as chosen
  // S3 had an open row and S2 had none, so neither has a mark in English Language.
  EXPECT_EQ(Stored("English Language"), "S1 12.5/39.5; S4 10/20; ");
  // S4 was unknown before this commit. Their days can be stored because the English Language sheet
  // of the same workbook brings them in.
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S4"}))["DaysPresent"], 55);
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S4"}))["TotalSchoolDays"], 60);

  // One history line per subject, as for CSV sheets; the skipped Mathematics rows made none.
  std::vector<std::string> history;
  for (const auto& b : Ok("GetImportHistory")) {
    history.push_back(b["Subject"].get<std::string>() + " " + b["ImportedBy"].get<std::string>());
  }
  // The newest line comes first. The Mathematics line is the one left by the import in SetUp, not
  // by this workbook.
  EXPECT_EQ(history, (std::vector<std::string>{"English Language Mrs. Adjei", "Mathematics Mr. Tetteh"}));
}

TEST_F(WorkbooksTest, AnyFailingSheetRefusesTheWholeWorkbook) {
  // The first sheet has nothing wrong with it, so that the last check can show it was held back
  // because of the other two.
  const std::string book = Base64Of({
      Scores("English Language", "English Language", {{"S1", "Ɛkua Mensah", 12, 40}}),
      // One mark of two is a row error, as in a CSV sheet; 41 is over the maximum.
      Scores("Mathematics", "Mathematics", {{"S1", "Ɛkua Mensah", 41, 51}, {"S2", "Kofi Boateng", 20, {}}}),
      Attendance({{"S9", "Nobody", 10, 60}}),
  });
  const Json preview = Ok("PreviewClassWorkbook", Json::array({book, kClass}));
  // Rows are numbered with the header as row 1, so S1 is row 2 and S2 is row 3. Each row is
  // checked on its own, and both errors are listed.
  EXPECT_EQ(
      preview["Sheets"][1]["ParseErrors"],
      Json({"row 2: ClassScore: 41 exceeds the configured maximum of 40", "row 3: ExamScore: is required"}));
  // S9 is on no score sheet of this workbook and not on file, so unlike a learner who joins
  // through a score sheet they cannot be given days.
  EXPECT_EQ(preview["Sheets"][2]["ParseErrors"], Json({"S9: not a known student yet - import a subject score "
                                                       "for them first, or add them to the roster"}));
  EXPECT_EQ(preview["Committable"], false);
  // The count is of sheets, not rows, and their names follow in workbook order. Allowing stored
  // marks to be replaced, the final true, does not get past row errors.
  EXPECT_EQ(Err("CommitClassWorkbook", Json::array({book, kClass, "", true})),
            "2 sheet(s) still have rows to fix (Mathematics, Attendance); fix them before importing");
  EXPECT_EQ(Stored("English Language"), "");
}

TEST_F(WorkbooksTest, AFailedWriteStoresNoSheet) {
  // S5 is new to the program and appears on every sheet, so the learner, two sets of marks and the
  // days would all be written by this one commit.
  const std::string book = Base64Of({
      Scores("English Language", "English Language", {{"S5", "Esi Ansah", 12, 40}}),
      Scores("Mathematics", "Mathematics", {{"S5", "Esi Ansah", 22, 33}}),
      Attendance({{"S5", "Esi Ansah", 50, 60}}),
  });
  // The attendance write, the transaction's last step, fails.
  ExecSql(
      "CREATE TRIGGER refuse BEFORE INSERT ON student_term_meta BEGIN SELECT RAISE(ABORT, 'disk trouble'); "
      "END;");
  // In SQLite, RAISE(ABORT) undoes the failing statement but leaves the transaction open. The
  // marks written before it disappear only because the commit rolls the whole transaction back.
  EXPECT_NE(Err("CommitClassWorkbook", Json::array({book, kClass, "", true})).find("disk trouble"),
            std::string::npos);
  EXPECT_EQ(Stored("English Language"), "");
  // The learner was created by the same commit, so they must be gone along with the marks.
  EXPECT_EQ(Err("GetReportCard", Json::array({"S5"})), R"(no such student "S5")");
}

TEST_F(WorkbooksTest, WorkbookOfAnotherClassOrTermIsRefused) {
  // The rows themselves would import without trouble; only the class or term written into the
  // workbook gives a reason to refuse it.
  const std::vector<TemplateSheet> sheets{
      Scores("Mathematics", "Mathematics", {{"S1", "Ɛkua Mensah", 30, 50}})};
  EXPECT_EQ(Err("PreviewClassWorkbook", Json::array({Base64Of(sheets, "JHS 2A"), kClass})),
            "this workbook was made for JHS 2A, not JHS 2B; choose JHS 2A as the class");
  EXPECT_EQ(
      Err("PreviewWorkbookSheet",
          Json::array({Base64Of(sheets, kClass, "2024-2025 Term 3"), "", kClass, "Mathematics"})),
      "this workbook was made for the term 2024-2025 Term 3, but the current term is 2025-2026 Term 1; make "
      "that term current in Settings, or download a new template");
}

TEST_F(WorkbooksTest, OneSheetImportsLikeACsvSheet) {
  // S3 is left open on the first sheet and the second sheet has no marks at all, so the one row to
  // import is that of S1.
  const std::string book = Base64Of({
      Scores("Mathematics", "Mathematics", {{"S1", "Ɛkua Mensah", 33, 53}, {"S3", "Ama Owusu", {}, {}}}),
      Scores("English Language", "English Language", {{"S1", "Ɛkua Mensah", {}, {}}}),
  });
  EXPECT_EQ(Ok("ListWorkbookSheets", Json::array({book})), Json({"Mathematics", "English Language"}));
  // The rows of the filled sheet only, the mark on file beside the new one.
  EXPECT_EQ(Ok("PreviewWorkbookSheet", Json::array({book, "Mathematics", kClass, "Mathematics"})),
            Json({{"ParseErrors", nullptr},
                  {"NewCount", 0},
                  {"ConflictCount", 1},
                  {"ConflictStudentIDs", {"S1"}},
                  {"Rows",
                   {{{"StudentID", "S1"},
                     {"StudentName", "Ɛkua Mensah"},
                     {"Mark", {{"ClassScore", 33}, {"ExamScore", 53}, {"Total", 86}}},
                     {"NewLearner", false},
                     {"OnFile", {{"ClassScore", 30}, {"ExamScore", 50}, {"Total", 80}}}}}},
                  {"Warnings", Json::array()}}));
  // With true as the last argument the stored mark is replaced, and a replaced mark counts as
  // inserted.
  EXPECT_EQ(Ok("CommitWorkbookSheet", Json::array({book, "Mathematics", kClass, "Mathematics", "", true})),
            Json({{"Inserted", 1}, {"Skipped", 0}}));
  // The open row of S3 does not wipe the stored 35/55.
  EXPECT_EQ(Stored("Mathematics"), "S1 33/53; S2 20/40; S3 35/55; ");

  // The class is the right one throughout; each case picks a sheet and subject that do not go
  // together, or a sheet that has no marks or does not exist.
  struct Case {
    const char* sheet;
    const char* subject;
    std::string message;
  } cases[] = {
      {"English Language", "English Language",
       "no marks are filled in on the sheet \"English Language\" yet"},
      {"Mathematics", "English Language",
       "the sheet \"Mathematics\" holds the marks of Mathematics; choose Mathematics as the subject"},
      {"Science", "Mathematics", "the workbook has no sheet named \"Science\""},
      // Without a name, only a workbook of one sheet says which is meant.
      {"", "Mathematics", "the workbook has no sheet named \"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Err("PreviewWorkbookSheet", Json::array({book, c.sheet, kClass, c.subject})), c.message)
        << c.sheet;
  }
}

TEST_F(WorkbooksTest, FilesThatAreNoWorkbookAreRefusedWithTheirReason) {
  // One case each for text that cannot be decoded, text that decodes to something other than a
  // workbook, and no data at all.
  struct Case {
    std::string data;
    std::string message;
  } cases[] = {
      {"not base64!", "the workbook did not arrive whole; choose it again"},
      {base64::Encode("StudentID,StudentName,ClassScore,ExamScore\nS1,Ama,1,2\n"),
       "this file holds plain text, as a CSV sheet does, not an Excel workbook; rename it to end in .csv, or "
       "save "
       "it from Excel as \"Excel Workbook (.xlsx)\""},
      {"", "the file is empty"},
  };
  // Listing, preview and commit must give the same reason, whichever of them meets the file first.
  for (const auto& c : cases) {
    EXPECT_EQ(Err("ListWorkbookSheets", Json::array({c.data})), c.message);
    EXPECT_EQ(Err("PreviewClassWorkbook", Json::array({c.data, kClass})), c.message);
    EXPECT_EQ(Err("CommitClassWorkbook", Json::array({c.data, kClass, "", false})), c.message);
  }
  // The commits above were refused before any write, so the marks from SetUp are unchanged.
  EXPECT_EQ(Stored("Mathematics"), "S1 30/50; S2 20/40; S3 35/55; ");
}

TEST_F(WorkbooksTest, CsvTemplateOpensInExcelAndImportsBackUnchanged) {
  const std::string bytes =
      Download("DownloadScoreTemplate", Json::array({kClass, "Mathematics", "csv"}), "maths.csv");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 2B Mathematics Scores - 2025-2026 Term 1.csv");
  // The three leading bytes are the UTF-8 byte order mark, by which Excel recognises the encoding;
  // without it the Ɛ could show as other characters. IDs and names are quoted, marks are bare
  // numbers, and lines end in CRLF.
  EXPECT_EQ(
      bytes,
      "\xEF\xBB\xBF"
      "StudentID,StudentName,ClassScore,ExamScore\r\n"
      "\"S3\",\"Ama Owusu\",35,55\r\n\"S2\",\"Kofi Boateng\",20,40\r\n\"S1\",\"Ɛkua Mensah\",30,50\r\n");
  // The file goes back byte for byte, so the import has to cope with the byte order mark in front
  // of "StudentID" and with the CRLF line ends. All three marks are on file already and are
  // replaced, which gives 3.
  EXPECT_EQ(Ok("CommitImport", Json::array({bytes, kClass, "Mathematics", "", true}))["Inserted"], 3);
  EXPECT_EQ(Stored("Mathematics"), "S1 30/50; S2 20/40; S3 35/55; ");
  // The roster is ordered by name and puts S1 last, at index 2. The name has come through writing
  // and reading intact.
  EXPECT_EQ(Ok("GetRoster", Json::array({kClass}))[2]["Student"]["Name"], "Ɛkua Mensah");

  // The .xlsx of one subject, and the refusals before any dialog opens.
  const std::string xlsx =
      Download("DownloadScoreTemplate", Json::array({kClass, kLongSubject, "xlsx"}), "rme.xlsx");
  auto book = workbook::Read(xlsx);
  ASSERT_TRUE(book) << book.error().message();
  EXPECT_EQ(book->sheets.front().name, "Religious and Moral Education (");
  // No dialog answer is scripted for these two calls, as the format and the subject are checked
  // first.
  EXPECT_EQ(Err("DownloadScoreTemplate", Json::array({kClass, "Mathematics", "ods"})),
            "no template format \"ods\"");
  EXPECT_EQ(Err("DownloadScoreTemplate", Json::array({kClass, "", "csv"})), "choose a subject first");

  // A cancelled dialog writes nothing and is no error.
  dialogs_.AnswerSave(std::string());
  // The result is the path of the written file, so an empty one tells the caller that nothing was
  // saved.
  EXPECT_EQ(Ok("DownloadClassWorkbook", Json::array({kClass})), "");
}

TEST_F(WorkbooksTest, AttendanceTemplatesListTheClassWithItsDaysAndComeBackAsTheImportsText) {
  Ok("CommitAttendanceImport", Json::array({"StudentID,DaysPresent,TotalSchoolDays\nS2,58,60\n"}));
  const std::string csv = Download("DownloadAttendanceTemplate", Json::array({kClass, "csv"}), "days.csv");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 2B Attendance - 2025-2026 Term 1.csv");
  // Learners without days keep their row, with both number fields empty, so the sheet can be
  // filled in by hand.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "StudentID,StudentName,DaysPresent,TotalSchoolDays\r\n"
            "\"S3\",\"Ama Owusu\",,\r\n\"S2\",\"Kofi Boateng\",58,60\r\n\"S1\",\"Ɛkua Mensah\",,\r\n");
  // Sent back as CSV, an open row is an error: S3 is row 2 and S1 is row 4. Only S2 in row 3 is
  // valid.
  EXPECT_EQ(Ok("PreviewAttendanceImport", Json::array({csv})),
            Json({{"ParseErrors", {"row 2: DaysPresent: is required", "row 4: DaysPresent: is required"}},
                  {"ValidCount", 1}}));

  // The workbook comes back as the text the attendance import reads, rows without days left out.
  const std::string xlsx = Download("DownloadAttendanceTemplate", Json::array({kClass, "xlsx"}), "days.xlsx");
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name, "JHS 2B Attendance - 2025-2026 Term 1.xlsx");
  // An open row turns into a line of four empty fields and is not dropped, so S2 stays on the
  // third line, as in the sheet, and row numbers in later messages still fit the workbook.
  EXPECT_EQ(Ok("ReadAttendanceWorkbook", Json::array({base64::Encode(xlsx)})),
            R"("StudentID","StudentName","DaysPresent","TotalSchoolDays")"
            "\n"
            R"("","","","")"
            "\n"
            R"("S2","Kofi Boateng","58","60")"
            "\n"
            R"("","","","")"
            "\n");
  const std::string filled =
      Base64Of({Attendance({{"S1", "Ɛkua Mensah", 60, 60}, {"S3", "Ama Owusu", {}, {}}})});
  const Json text = Ok("ReadAttendanceWorkbook", Json::array({filled}));
  // The text goes straight into the attendance import. S1 is saved, and the emptied line of S3 is
  // skipped without an error, which gives 1.
  EXPECT_EQ(Ok("CommitAttendanceImport", Json::array({text})), 1);

  EXPECT_EQ(Err("DownloadAttendanceTemplate", Json::array({kClass, "ods"})), "no template format \"ods\"");
  // A sheet with learners but no days at all is refused here, so the import never receives a text
  // of empty lines.
  EXPECT_EQ(
      Err("ReadAttendanceWorkbook", Json::array({Base64Of({Attendance({{"S1", "Ɛkua Mensah", {}, {}}})})})),
      "no days are filled in on the sheet \"Attendance\" yet");
  // The days are looked for on a sheet called "Attendance"; neither of these two score sheets is
  // taken in its place.
  EXPECT_EQ(Err("ReadAttendanceWorkbook", Json::array({Base64Of({Scores("Mathematics", "Mathematics", {}),
                                                                 Scores("French", "French", {})})})),
            "the workbook has no sheet named \"Attendance\"");
}

}  // namespace
}  // namespace ruro::app::testing
