// The real class of the shared samples, through the page's whole road of a term.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

using SamplesTest = AppTest;

// The steps build on one another: the current term first, then ten score sheets, then attendance,
// and only then the roster, summary and card that read them back. Each learner must end with ten
// subjects, one from each sheet.
TEST_F(SamplesTest, WholeClassFromItsSheets) {
  const fs::path samples = RURO_SAMPLES_DIR;
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;

  UseTerm("2024/2025", "Third Term");
  // File and subject are separate columns because a subject may hold a slash, which a file name
  // cannot: "Computing/ICT" is read from the "Computing-ICT" sheet.
  const struct {
    const char* file;
    const char* subject;
  } kSheets[] = {
      {"English Language", "English Language"},
      {"Mathematics", "Mathematics"},
      {"Integrated Science", "Integrated Science"},
      {"Social Studies", "Social Studies"},
      {"R.M.E.", "R.M.E."},
      {"Career Technology", "Career Technology"},
      {"Creative Arts & Design", "Creative Arts & Design"},
      {"French", "French"},
      {"Ghanaian Language", "Ghanaian Language"},
      {"Computing-ICT", "Computing/ICT"},
  };
  for (const auto& s : kSheets) {
    const std::string csv = ReadFile(samples / (std::string("JHS 2B - ") + s.file + ".csv"));
    Json preview = Ok("PreviewImport", Json::array({csv, "JHS 2B", s.subject}));
    EXPECT_EQ(preview["Rows"].size(), 60u) << s.file;
    EXPECT_EQ(preview["Warnings"], Json::array()) << s.file;
    // Both lists were checked above. Removing them lets the rest be compared as one object, so an
    // unexpected extra key fails too.
    preview.erase("Rows");
    preview.erase("Warnings");
    EXPECT_EQ(preview, Json({{"ParseErrors", nullptr},
                             {"NewCount", 60},
                             {"ConflictCount", 0},
                             {"ConflictStudentIDs", nullptr}}))
        << s.file;
    // Overwrite is off, so 60 inserted and 0 skipped also shows that no learner had a mark in this
    // subject before.
    EXPECT_EQ(Ok("CommitImport", Json::array({csv, "JHS 2B", s.subject, "Mr. Tetteh", false})),
              Json({{"Inserted", 60}, {"Skipped", 0}}))
        << s.file;
  }
  const std::string attendance = ReadFile(samples / "JHS 2B - attendance.csv");
  EXPECT_EQ(Ok("PreviewAttendanceImport", Json::array({attendance})),
            Json({{"ParseErrors", nullptr}, {"ValidCount", 60}}));
  EXPECT_EQ(Ok("CommitAttendanceImport", Json::array({attendance})), 60);

  const Json roster = Ok("GetRoster", Json::array({"JHS 2B"}));
  ASSERT_EQ(roster.size(), 60u);
  for (const auto& e : roster) EXPECT_EQ(e["ImportedSubjects"].size(), 10u) << e["Student"]["ID"];
  EXPECT_EQ(Ok("GetImportHistory").size(), 10u);

  const Json summary = Ok("GetClassSummary", Json::array({"JHS 2B"}));
  ASSERT_EQ(summary.size(), 60u);
  std::vector<int> positions;
  for (const auto& s : summary) {
    EXPECT_EQ(s["Subjects"].size(), 10u);
    EXPECT_EQ(s["ClassSize"], 60);
    // The 64 school days come from the attendance import, which shows that it reaches the summary
    // alongside the scores.
    EXPECT_EQ(s["Meta"]["TotalSchoolDays"], 64);
    positions.push_back(s["Position"]);
  }
  // The summary is not ordered by position, so the leader is looked for anywhere in the list.
  EXPECT_EQ(*std::min_element(positions.begin(), positions.end()), 1);

  const std::string first = summary[0]["Student"]["ID"];
  const Json card = Ok("GetReportCard", Json::array({first}));
  EXPECT_EQ(card["Summary"], summary[0]);
  // Only a label containing "term 3" marks the promotion term; "Third Term" does not.
  EXPECT_EQ(card["SuggestedPromotionStatus"], "");

  // The dialog's answer has to be set before the call that opens the dialog.
  dialogs_.AnswerOpen((samples / "pictures" / "photo_01.jpg").string());
  const std::string photo = Ok("PickAndSaveStudentPhoto", Json::array({first}));
  EXPECT_EQ(ReadFile(photo), ReadFile(samples / "pictures" / "photo_01.jpg"));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this prefix.
  EXPECT_EQ(Ok("ReadImageAsDataURI", Json::array({photo}))
                .get<std::string>()
                .rfind("data:image/jpeg;base64,/9j/", 0),
            0u);
}

}  // namespace
}  // namespace ruro::app::testing
