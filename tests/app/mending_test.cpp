// Mending what a school gives wrong: a learner entered under a mistyped ID merged
// into the right one or removed, a mark corrected in the page, a term's dates
// corrected and a term made by mistake deleted, each in the import history.
#include <fmt/format.h>

#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

constexpr const char* kClass = "JHS 2B";
// A term's key is its academic year and label joined by a space, the two parts SetUp gives to
// UseTerm.
constexpr const char* kTerm = "2025-2026 Term 1";

// Each test starts from the same class, in which one boy stands twice: English Language is under
// AMJ/24/101 (35+55=90) and Mathematics under AMJ/24/1O1 (38+58=96). The other two learners have
// both subjects, with totals of 160 and 120. The tests call the app by method name through Ok and
// Err, then read the result back through Ranking, History and BackupReasons.
class MendingTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2025-2026", "Term 1");
    // Settings are read whole, one key is replaced and the whole is saved back, so the other
    // settings keep their values.
    Json settings = Ok("GetSettings");
    settings["Classes"] = Json::array({{{"Name", kClass}, {"Level", "JHS"}}});
    Ok("SaveSettings", Json::array({settings}));
    Import(ScoreSheet({"AMJ/24/101,Ebo Daniel Agyeman,35,55", "AMJ/24/102,Ama Mensah,30,50",
                       "AMJ/24/103,Kofi Boateng,20,40"}),
           kClass, "English Language");
    // The mistyped ID: a letter O for the zero.
    Import(ScoreSheet({"AMJ/24/1O1,Ebo Daniel Agyeman,38,58", "AMJ/24/102,Ama Mensah,30,50",
                       "AMJ/24/103,Kofi Boateng,20,40"}),
           kClass, "Mathematics");
  }

  // "ID position/size total" of each learner of the class summary, in its order.
  std::vector<std::string> Ranking() {
    std::vector<std::string> lines;
    for (const auto& s : Ok("GetClassSummary", Json::array({kClass}))) {
      // A whole total prints without decimals, so 186.0 reads "186" in the expected lines.
      lines.push_back(fmt::format("{} {}/{} {}", s["Student"]["ID"].get<std::string>(),
                                  s["Position"].get<int>(), s["ClassSize"].get<int>(),
                                  s["TotalScore"].get<double>()));
    }
    return lines;
  }

  // "Source: Change" of each line of the history, newest first.
  std::vector<std::string> History() {
    std::vector<std::string> lines;
    for (const auto& h : Ok("GetImportHistory")) {
      // RowCount closes the line after a space: in "and 1 mark 1" the last 1 is the count and not
      // part of Change.
      lines.push_back(fmt::format("{}: {} {}", h["Source"].get<std::string>(), h["Change"].get<std::string>(),
                                  h["RowCount"].get<int>()));
    }
    return lines;
  }

  std::vector<std::string> BackupReasons() {
    std::vector<std::string> reasons;
    for (const auto& b : Ok("ListBackups")) reasons.push_back(b["Reason"]);
    return reasons;
  }

  // The record goes to kTerm whichever term is current. The school days are fixed at 60, so days
  // should stay within 0 to 60.
  void SaveMeta(const std::string& id, const std::string& remark, std::int64_t days) {
    Ok("SaveStudentTermMeta", Json::array({{{"StudentID", id},
                                            {"TermKey", kTerm},
                                            {"DaysPresent", days},
                                            {"TotalSchoolDays", 60},
                                            {"ClassTeacherRemark", remark}}}));
  }

  // Answers one clash of a merge. Keep is passed on as given, which lets a test send a word that
  // MergeStudents must refuse.
  static Json Choice(const std::string& subject, const std::string& keep) {
    return {{"Subject", subject}, {"TermKey", kTerm}, {"Keep", keep}};
  }
};

using Lines = std::vector<std::string>;

// The two entries share no subject and only the mistyped one has a term record, so the merge needs
// no choices and an empty array is enough.
TEST_F(MendingTest, MergeMovesMarksAndRecordsAndMendsEveryPosition) {
  // The mistyped learner takes a place of his own and the class seems one larger.
  EXPECT_EQ(Ranking().size(), 4u);
  SaveMeta("AMJ/24/1O1", "Hard working", 58);

  // The first ID is the learner merged away, the second the one who stays. What would move is the
  // one Mathematics mark and the record just saved.
  const Json preview = Ok("PreviewMerge", Json::array({"AMJ/24/1O1", "AMJ/24/101"}));
  EXPECT_EQ(preview["Marks"], 1);
  EXPECT_EQ(preview["Records"], 1);
  EXPECT_TRUE(preview["MarkClashes"].empty());
  EXPECT_TRUE(preview["RecordClashes"].empty());

  const Json done = Ok("MergeStudents", Json::array({"AMJ/24/1O1", "AMJ/24/101", Json::array()}));
  EXPECT_EQ(done, (Json{{"Marks", 1}, {"Records", 1}}));
  // 90 from English Language and 96 from Mathematics now add up to 186 under one ID, which puts
  // him first, and the class size falls from 4 to 3 for everyone.
  EXPECT_EQ(Ranking(), (Lines{"AMJ/24/101 1/3 186", "AMJ/24/102 2/3 160", "AMJ/24/103 3/3 120"}));
  const Json meta = Ok("GetStudentTermMeta", Json::array({"AMJ/24/101"}));
  EXPECT_EQ(meta["ClassTeacherRemark"], "Hard working");
  EXPECT_EQ(meta["DaysPresent"], 58);
  // Only the presence of an error matters here, not its words: the merged ID no longer has a
  // report card.
  EXPECT_NE(Err("GetReportCard", Json::array({"AMJ/24/1O1"})), "");

  EXPECT_EQ(History()[0],
            "merge: merged Ebo Daniel Agyeman (AMJ/24/1O1) into Ebo Daniel Agyeman (AMJ/24/101) 1");
  EXPECT_EQ(BackupReasons(), (Lines{"before mending"}));
}

TEST_F(MendingTest, AClashIsRefusedUntilChosen) {
  // Gives the mistyped learner an English Language mark as well, so that both IDs now hold one for
  // the same term; the two records saved next clash in the same way.
  Import(ScoreSheet({"AMJ/24/1O1,Ebo Daniel Agyeman,39,59"}), kClass, "English Language");
  SaveMeta("AMJ/24/1O1", "From the mistyped", 50);
  SaveMeta("AMJ/24/101", "On file", 55);

  const Json preview = Ok("PreviewMerge", Json::array({"AMJ/24/1O1", "AMJ/24/101"}));
  // ASSERT stops the test here on a wrong size, since the lines below index the first clash.
  ASSERT_EQ(preview["MarkClashes"].size(), 1u);
  EXPECT_EQ(preview["MarkClashes"][0]["Subject"], "English Language");
  EXPECT_EQ(preview["MarkClashes"][0]["From"]["ExamScore"], 59);
  EXPECT_EQ(preview["MarkClashes"][0]["Into"]["ExamScore"], 55);
  ASSERT_EQ(preview["RecordClashes"].size(), 1u);

  // Each clash left open refuses the merge, which then changes nothing.
  const struct {
    Json choices;
    std::string want;
  } kRefused[] = {
      {Json::array(),
       "Both learners have a English Language mark in 2025-2026 Term 1: choose which to keep."},
      {Json::array({Choice("English Language", "Into")}),
       "Both learners have a term record for 2025-2026 Term 1: choose which to keep."},
      {Json::array({Choice("English Language", "Neither")}),
       "Keep must be \"From\" or \"Into\", not \"Neither\"."},
  };
  // The second case settles the mark and is then refused for the term record, so one answer
  // doesn't cover the other clash.
  for (const auto& c : kRefused) {
    EXPECT_EQ(Err("MergeStudents", Json::array({"AMJ/24/1O1", "AMJ/24/101", c.choices})), c.want)
        << c.choices;
  }
  EXPECT_EQ(Ranking().size(), 4u);

  // The two clashes are settled in opposite directions: the mark comes from the mistyped learner,
  // while the record already on file stays.
  Ok("MergeStudents", Json::array({"AMJ/24/1O1", "AMJ/24/101",
                                   Json::array({Choice("English Language", "From"), Choice("", "Into")})}));
  EXPECT_EQ(Ranking()[0], "AMJ/24/101 1/3 194");  // 39+59 English, 38+58 Mathematics
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"AMJ/24/101"}))["ClassTeacherRemark"], "On file");
}

TEST_F(MendingTest, RemoveTakesOnlyALearnerOfThisTermAlone) {
  // The result is 1 for his single Mathematics mark, the same number the history line gives.
  EXPECT_EQ(Ok("RemoveStudent", Json::array({"AMJ/24/1O1"})), 1);
  EXPECT_EQ(Ranking().size(), 3u);
  EXPECT_EQ(History()[0], "remove: removed Ebo Daniel Agyeman (AMJ/24/1O1) and 1 mark 1");
  EXPECT_EQ(Err("RemoveStudent", Json::array({"AMJ/24/1O1"})),
            "No learner with ID \"AMJ/24/1O1\" is on file.");

  // Marks of an earlier term are history on printed cards: merge, never remove.
  UseTerm("2025-2026", "Term 2");
  EXPECT_EQ(
      Err("RemoveStudent", Json::array({"AMJ/24/102"})),
      "Ama Mensah (AMJ/24/102) has marks in 2025-2026 Term 1; only a learner with marks in this term alone "
      "can be removed. Merge them into another learner instead.");
  // The day's second mending made no second backup.
  EXPECT_EQ(BackupReasons(), (Lines{"before mending"}));
}

TEST_F(MendingTest, MarksEditedInThePageAreCheckedAndSavedTogether) {
  const Json sheet = Ok("GetMarkSheet", Json::array({kClass, "Mathematics"}));
  ASSERT_EQ(sheet["Rows"].size(), 4u);
  EXPECT_EQ(sheet["ClassScoreMax"], 40);
  // Scores travel as text, as typed into the page, so that an empty field, letters or padding can
  // be sent too.
  auto edit = [](const std::string& id, const std::string& cs, const std::string& es) {
    return Json{{"StudentID", id}, {"ClassScore", cs}, {"ExamScore", es}};
  };

  // One bad row saves nothing, with the import's own words.
  const auto before = Ranking();
  // The first case pairs a valid row with a bad one: had 31+50 been saved alone, Ama Mensah's
  // total would have gone from 160 to 161 and the ranking compared below would differ. In the
  // second case both fields are bad, but only the first is reported.
  const struct {
    Json edits;
    std::string want;
  } kRefused[] = {
      {Json::array({edit("AMJ/24/102", "31", "50"), edit("AMJ/24/103", "40.5", "40")}),
       "Nothing was saved: Kofi Boateng (AMJ/24/103): ClassScore: 40.5 exceeds the configured maximum of "
       "40."},
      {Json::array({edit("AMJ/24/102", "", "abc")}),
       "Nothing was saved: Ama Mensah (AMJ/24/102): ClassScore: is required."},
      {Json::array({edit("S9", "1", "1")}), "Nothing was saved: S9 is not a learner of JHS 2B."},
  };
  for (const auto& c : kRefused) {
    EXPECT_EQ(Err("SaveMarks", Json::array({kClass, "Mathematics", c.edits, "Mrs. Owusu"})), c.want)
        << c.edits;
  }
  EXPECT_EQ(Ranking(), before);

  // Halves are marks; a row sent unchanged is not counted.
  EXPECT_EQ(Ok("SaveMarks",
               Json::array({kClass, "Mathematics",
                            Json::array({edit("AMJ/24/102", "39.5", " 60 "), edit("AMJ/24/103", "20", "40"),
                                         edit("AMJ/24/101", "10", "10")}),
                            "Mrs. Owusu"})),
            2);
  // 39.5+60 in Mathematics, the padded " 60 " read as 60, and 30+50 in English Language make
  // 179.5.
  const Json card = Ok("GetReportCard", Json::array({"AMJ/24/102"}));
  EXPECT_EQ(card["Summary"]["TotalScore"], 179.5);
  const Json line = Ok("GetImportHistory")[0];
  EXPECT_EQ(line["Source"], "page");
  EXPECT_EQ(line["Change"], "edited in the page");
  EXPECT_EQ(line["ImportedBy"], "Mrs. Owusu");
  EXPECT_EQ(line["Subject"], "Mathematics");
  // The two rows counted are the changed mark of AMJ/24/102 and the new one of AMJ/24/101, who had
  // no Mathematics mark before; AMJ/24/103 was sent as it stood.
  EXPECT_EQ(line["RowCount"], 2);
}

// The refusals are taken one at a time: not the last term, unknown, current, then not empty. Each
// step removes the previous obstacle, so the order of the calls matters.
TEST_F(MendingTest, TermDatesChangeAndOnlyTheLastEmptyTermIsDeleted) {
  Ok("UpdateTermDates", Json::array({kTerm, "2025-12-18", "2026-01-13"}));
  const Json term = Ok("ListTerms")[0];
  EXPECT_EQ(term["Key"], kTerm);
  EXPECT_EQ(term["VacationDate"], "2025-12-18");
  EXPECT_EQ(term["ReopeningDate"], "2026-01-13");
  EXPECT_EQ(Err("UpdateTermDates", Json::array({"2030 Term 9", "", ""})), "no such term \"2030 Term 9\"");

  Ok("CreateTerm", Json::array({{{"AcademicYear", "2025-2026"}, {"Label", "Term 2"}}}));
  Ok("CreateTerm", Json::array({{{"AcademicYear", "2025-2026"}, {"Label", "Term 3"}}}));
  const struct {
    std::string key;
    std::string want;
  } kRefused[] = {
      {"2025-2026 Term 2",
       "Only the term created last (2025-2026 Term 3) can be deleted; 2025-2026 Term 2 is the previous term "
       "of a "
       "later one."},
      {"2030 Term 9", "no such term \"2030 Term 9\""},
  };
  for (const auto& c : kRefused) EXPECT_EQ(Err("DeleteTerm", Json::array({c.key})), c.want) << c.key;

  // Term 3 is the last term and still empty, so being current is the only ground left for
  // refusing. It must also be current for the import below to land in it.
  Ok("SetCurrentTerm", Json::array({"2025-2026 Term 3"}));
  EXPECT_EQ(Err("DeleteTerm", Json::array({"2025-2026 Term 3"})),
            "2025-2026 Term 3 is the current term; make another term current before deleting it.");
  Import(ScoreSheet({"AMJ/24/102,Ama Mensah,30,50"}), kClass, "Mathematics");
  // Moves off Term 3 again, otherwise the refusal would still be about the current term and not
  // about its mark.
  Ok("SetCurrentTerm", Json::array({kTerm}));
  EXPECT_EQ(Err("DeleteTerm", Json::array({"2025-2026 Term 3"})),
            "2025-2026 Term 3 holds 1 mark(s) and 0 term record(s); only an empty term can be deleted.");

  // Empties the term directly in the database, so that the deletion can go through.
  ExecSql("DELETE FROM score_records WHERE term_key = '2025-2026 Term 3'");
  // Term 3 has to go first; only then is Term 2 the term created last.
  Ok("DeleteTerm", Json::array({"2025-2026 Term 3"}));
  Ok("DeleteTerm", Json::array({"2025-2026 Term 2"}));
  EXPECT_EQ(Ok("ListTerms").size(), 1u);
  EXPECT_EQ(History()[0], "term: deleted the term 2025-2026 Term 2 0");
  // Newest first, the deletions of Term 2 and Term 3 are entries 0 and 1 and the change of dates
  // is entry 2. Creating terms, switching the current one and the import whose mark was wiped add
  // nothing between them.
  EXPECT_EQ(History()[2], "term: changed the dates of 2025-2026 Term 1 0");
}

TEST_F(MendingTest, CommittedMarksRecordWhereTheyCameFrom) {
  // Gives the English Language marks another source than the Mathematics ones, so the two imports
  // can be told apart in the history.
  ExecSql("UPDATE score_records SET source = 'import' WHERE subject = 'English Language'");
  Ok("SaveMarks",
     Json::array({kClass, "Mathematics",
                  Json::array({{{"StudentID", "AMJ/24/102"}, {"ClassScore", "1"}, {"ExamScore", "1"}}}),
                  ""}));
  Ok("MergeStudents", Json::array({"AMJ/24/1O1", "AMJ/24/101", Json::array()}));
  // Edited and merged marks are told by their change lines, not as imports.
  Lines sources;
  for (const auto& h : Ok("GetImportHistory")) sources.push_back(h["Source"]);
  // Sorted because the test is about which sources appear and how often, not their order. Kofi
  // Boateng's Mathematics mark is touched by neither the edit nor the merge, so the "sheet" line
  // remains.
  std::ranges::sort(sources);
  EXPECT_EQ(sources, (Lines{"import", "merge", "page", "sheet"}));
}

}  // namespace
}  // namespace ruro::app::testing
