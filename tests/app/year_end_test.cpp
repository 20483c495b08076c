// The year end: suggested statuses recorded in one step, a last class that completes
// school, and learners who left.
#include <map>

#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

class YearEndTest : public AppTest {
 protected:
  // JHS 1 in Term 3: Ama passes, Kofi fails, Esi passes but "Repeated" is already on
  // her record, Yaw has a conduct rating and no status, Abena has marks only in Term 2.
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2024/2025", "Term 2");
    Import(ScoreSheet({"S5,Abena,30,50"}), "JHS 1", "Mathematics");
    UseTerm("2024/2025", "Term 3");
    Import(ScoreSheet({"S1,Ama,30,50", "S2,Kofi,10,20", "S3,Esi,30,40", "S4,Yaw,20,20"}), "JHS 1",
           "Mathematics");
    Import(ScoreSheet({"S1,Ama,20,20", "S2,Kofi,10,10", "S4,Yaw,30,40"}), "JHS 1", "English Language");
    Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S3"}, {"PromotionStatus", "Repeated"}}}));
    Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S4"}, {"Conduct", "Respectful"}}}));
  }

  Json Meta(const std::string& id) { return Ok("GetStudentTermMeta", Json::array({id})); }

  std::vector<std::string> RosterIDs(const std::string& class_name) {
    std::vector<std::string> ids;
    for (const auto& e : Ok("GetRoster", Json::array({class_name}))) ids.push_back(e["Student"]["ID"]);
    return ids;
  }

  const Json kMappings = {{{"SourceClass", "JHS 1"}, {"TargetClass", "JHS 2"}}};
  static constexpr const char* kTerm = "2024/2025 Term 3";
};

TEST_F(YearEndTest, RecordsWhatEachCardSuggestsAndNothingElse) {
  std::map<std::string, std::string> printed;
  for (const char* id : {"S1", "S2", "S4"}) {
    printed[id] = Ok("GetReportCard", Json::array({id}))["SuggestedPromotionStatus"];
  }
  EXPECT_EQ(printed,
            (std::map<std::string, std::string>{{"S1", "Promoted"}, {"S2", "Repeated"}, {"S4", "Promoted"}}));
  const Json before = Ok("PreviewPromotion", Json::array({kMappings, kTerm}));
  EXPECT_TRUE(before["PromotionTerm"]);

  const Json done = Ok("RecordSuggestedStatuses", Json::array({kMappings, kTerm}));
  auto line = [](const char* id, const char* name, const char* status) {
    return Json{
        {"StudentID", id}, {"StudentName", name}, {"SourceClass", "JHS 1"}, {"PromotionStatus", status}};
  };
  EXPECT_EQ(
      done,
      Json({{"Recorded",
             {line("S1", "Ama", "Promoted"), line("S2", "Kofi", "Repeated"), line("S4", "Yaw", "Promoted")}},
            {"WithoutMarks", {line("S5", "Abena", "")}}}));

  static const struct {
    const char* id;
    const char* status;
    const char* conduct;
  } kWant[] = {
      {"S1", "Promoted", ""},            // pass
      {"S2", "Repeated", ""},            // fail
      {"S3", "Repeated", ""},            // already recorded: kept (her card suggests "Promoted")
      {"S4", "Promoted", "Respectful"},  // only the status written into the record
      {"S5", "", ""},                    // no marks this term: nothing to suggest
  };
  for (const auto& w : kWant) {
    const Json meta = Meta(w.id);
    EXPECT_EQ(meta["PromotionStatus"], w.status) << w.id;
    EXPECT_EQ(meta["Conduct"], w.conduct) << w.id;
  }
  for (const auto& [id, status] : printed) EXPECT_EQ(Meta(id)["PromotionStatus"], status) << id;

  const Json after = Ok("PreviewPromotion", Json::array({kMappings, kTerm}));
  EXPECT_EQ(after["PromoteCount"], 2);
  EXPECT_EQ(after["RepeatCount"], 2);
  EXPECT_EQ(after["SkipCount"], 1);
  // A second run finds nothing left to record.
  EXPECT_EQ(Ok("RecordSuggestedStatuses", Json::array({kMappings, kTerm}))["Recorded"], Json::array());
}

TEST_F(YearEndTest, RecordingIsRefusedOutsideThePromotionTerm) {
  EXPECT_EQ(Err("RecordSuggestedStatuses", Json::array({kMappings, "2024/2025 Term 2"})),
            "2024/2025 Term 2 is not a promotion term: its report cards suggest no promotion status");
  EXPECT_EQ(Err("RecordSuggestedStatuses", Json::array({kMappings, "2030 Term 3"})),
            R"(no such term "2030 Term 3")");
  EXPECT_FALSE(Ok("PreviewPromotion", Json::array({kMappings, "2024/2025 Term 2"}))["PromotionTerm"]);
  EXPECT_EQ(Meta("S1")["PromotionStatus"], "");
}

TEST_F(YearEndTest, ACompletingClassTakesItsPromotedOutOfSchool) {
  Ok("RecordSuggestedStatuses", Json::array({kMappings, kTerm}));
  const Json completes = {{{"SourceClass", "JHS 1"}, {"TargetClass", ""}, {"Completes", true}}};
  const Json preview = Ok("PreviewPromotion", Json::array({completes, kTerm}));
  ASSERT_EQ(preview["Rows"].size(), 5u);
  EXPECT_EQ(preview["Rows"][0]["TargetClass"], "");
  EXPECT_TRUE(preview["Rows"][0]["Completes"]);

  const Json overrides = {{{"StudentID", "S2"}, {"Action", "Promote"}}};
  EXPECT_EQ(Ok("CommitPromotion", Json::array({completes, kTerm, overrides})),
            Json({{"Promoted", 0}, {"KeptBack", 1}, {"Skipped", 1}, {"Completed", 3}}));
  // The terms on file keep them; the next term's roster does not.
  EXPECT_EQ(RosterIDs("JHS 1"), (std::vector<std::string>{"S5", "S1", "S3", "S2", "S4"}));
  UseTerm("2025/2026", "Term 1");
  EXPECT_EQ(RosterIDs("JHS 1"), (std::vector<std::string>{"S5", "S3"}));
  const Json leavers = Ok("ListLeavers", Json::array({"JHS 1"}));
  ASSERT_EQ(leavers.size(), 3u);
  EXPECT_EQ(leavers[0]["Student"]["ID"], "S1");
  EXPECT_EQ(leavers[0]["Student"]["Class"], "JHS 1");
  EXPECT_EQ(leavers[0]["Reason"], "Completed basic school");
  EXPECT_EQ(leavers[0]["Date"].get<std::string>().size(), 10u);
  EXPECT_FALSE(leavers[0]["InRoster"]);
  // Next year's promotion passes them over with the reason.
  const Json next = Ok("PreviewPromotion", Json::array({kMappings, kTerm}));
  EXPECT_EQ(next["Rows"][1]["Action"], "Skip");
  EXPECT_EQ(next["Rows"][1]["Reason"], "Completed basic school on " + leavers[0]["Date"].get<std::string>());
}

TEST_F(YearEndTest, ALearnerWhoLeftStaysInTheTermsOnFileOnly) {
  const Json card = Ok("GetReportCard", Json::array({"S1"}));
  const Json results = Ok("GetClassSummary", Json::array({"JHS 1"}));
  Ok("SetLearnerLeft", Json::array({"S1", " 2025-03-02 "}));
  // Results, positions and rosters of the terms on file are as they were.
  EXPECT_EQ(Ok("GetReportCard", Json::array({"S1"})), card);
  EXPECT_EQ(Ok("GetClassSummary", Json::array({"JHS 1"})), results);
  EXPECT_EQ(RosterIDs("JHS 1").size(), 5u);
  Ok("SetCurrentTerm", Json::array({"2024/2025 Term 2"}));
  EXPECT_EQ(RosterIDs("JHS 1").size(), 5u);
  Ok("SetCurrentTerm", Json::array({kTerm}));
  Json leavers = Ok("ListLeavers", Json::array({"JHS 1"}));
  ASSERT_EQ(leavers.size(), 1u);
  EXPECT_EQ(leavers[0]["Reason"], "Left the school");
  EXPECT_EQ(leavers[0]["Date"], "2025-03-02");
  EXPECT_TRUE(leavers[0]["InRoster"]);

  // Promotion skips them whatever their status or override says.
  Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S1"}, {"PromotionStatus", "Promoted"}}}));
  const Json preview = Ok("PreviewPromotion", Json::array({kMappings, kTerm}));
  EXPECT_EQ(preview["Rows"][1]["StudentID"], "S1");
  EXPECT_EQ(preview["Rows"][1]["Action"], "Skip");
  EXPECT_EQ(preview["Rows"][1]["Reason"], "Left the school on 2025-03-02");
  const Json overrides = {{{"StudentID", "S1"}, {"Action", "Promote"}}};
  EXPECT_EQ(Ok("CommitPromotion", Json::array({kMappings, kTerm, overrides}))["Promoted"], 0);
  EXPECT_EQ(Ok("RecordSuggestedStatuses", Json::array({kMappings, kTerm}))["Recorded"].size(), 2u);
  EXPECT_EQ(Meta("S1")["PromotionStatus"], "Promoted");

  // From the next term created on, they are in no roster.
  UseTerm("2025/2026", "Term 1");
  EXPECT_EQ(RosterIDs("JHS 1"), (std::vector<std::string>{"S5", "S3", "S2", "S4"}));
  leavers = Ok("ListLeavers", Json::array({"JHS 1"}));
  ASSERT_EQ(leavers.size(), 1u);
  EXPECT_FALSE(leavers[0]["InRoster"]);
  // Cleared, they are back.
  Ok("SetLearnerLeft", Json::array({"S1", ""}));
  EXPECT_EQ(RosterIDs("JHS 1").size(), 5u);
  EXPECT_EQ(Ok("ListLeavers", Json::array({"JHS 1"})), Json::array());
}

TEST_F(YearEndTest, SheetsAreToldWhoLeftAndWhen) {
  Ok("SetLearnerLeft", Json::array({"S1", "2025-03-02"}));
  auto found = app_->departures({"S1", "S2", "S9"});
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at("S1"), (store::Departure{"left", "2025-03-02", true}));
  EXPECT_EQ(DepartureEvent({"completed", "2025-07-24", false}), "completed basic school on 2025-07-24");
  const auto warned = [&] {
    const Json preview =
        Ok("PreviewImport", Json::array({ScoreSheet({"S1,Ama,30,50", "S2,Kofi,10,20"}), "JHS 1", "Science"}));
    std::vector<std::string> texts;
    for (const Json& w : preview["Warnings"]) texts.push_back(w["Text"]);
    return texts;
  };
  EXPECT_EQ(warned(), std::vector<std::string>{}) << "the term she left in still holds her";
  UseTerm("2025/2026", "Term 1");
  EXPECT_FALSE(app_->departures({"S1"})->at("S1").InTerm);
  EXPECT_EQ(warned(), std::vector<std::string>{"Ama (S1) left the school on 2025-03-02."});
}

TEST_F(YearEndTest, LeavingIsRefusedForABadDayOrAnUnknownLearner) {
  static const struct {
    const char* id;
    const char* date;
    const char* want;
  } kCases[] = {
      {"S1", "2025-02-30", "Enter the day the learner left as a date (YYYY-MM-DD)."},
      {"S1", "2/3/2025", "Enter the day the learner left as a date (YYYY-MM-DD)."},
      {"S1", "2025-13-01", "Enter the day the learner left as a date (YYYY-MM-DD)."},
      {"S9", "2025-03-02", R"(No learner with ID "S9" is on file.)"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Err("SetLearnerLeft", Json::array({c.id, c.date})), c.want) << c.date;
  Ok("SetLearnerLeft", Json::array({"S1", "2024-02-29"}));  // a leap day
  EXPECT_EQ(Ok("ListLeavers", Json::array({"JHS 1"}))[0]["Date"], "2024-02-29");
}

}  // namespace
}  // namespace ruro::app::testing
