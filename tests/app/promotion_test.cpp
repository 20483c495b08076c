// Year-end promotion by the statuses recorded in a chosen term.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

class PromotionTest : public AppTest {
 protected:
  // JHS 1 has five learners with the statuses "Promoted", "Conditional Promotion",
  // "Repeated", "promoted" and none, recorded in Term 3; Term 3 is then left for a new year.
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2024/2025", "Term 3");
    Import(ScoreSheet({"S1,Ama,30,50", "S2,Kofi,20,40", "S3,Esi,25,45", "S4,Yaw,20,30", "S5,Abena,30,30"}),
           "JHS 1", "Mathematics");
    Import(ScoreSheet({"S6,Kwame,30,50"}), "JHS 2", "Mathematics");
    const struct {
      const char* id;
      const char* status;
    } kStatuses[] = {{"S1", "Promoted"},
                     {"S2", "Conditional Promotion"},
                     {"S3", "Repeated"},
                     {"S4", "promoted"},
                     {"S6", "Promoted"}};
    for (const auto& s : kStatuses) {
      Ok("SaveStudentTermMeta", Json::array({{{"StudentID", s.id}, {"PromotionStatus", s.status}}}));
    }
    UseTerm("2025/2026", "Term 1");
  }

  std::string ClassOf(const std::string& id) {
    // The roster of each class names its learners; a learner is in exactly one.
    for (const char* c : {"JHS 1", "JHS 2", "JHS 3"}) {
      for (const auto& e : Ok("GetRoster", Json::array({c}))) {
        if (e["Student"]["ID"] == id) return c;
      }
    }
    return "";
  }

  const Json kMappings = {{{"SourceClass", "JHS 1"}, {"TargetClass", "JHS 2"}},
                          {{"SourceClass", "JHS 2"}, {"TargetClass", ""}}};
  static constexpr const char* kTerm = "2024/2025 Term 3";
};

Json Row(const char* id, const char* name, const char* status, const char* action) {
  return {
      {"StudentID", id},           {"StudentName", name}, {"SourceClass", "JHS 1"}, {"TargetClass", "JHS 2"},
      {"PromotionStatus", status}, {"Action", action},    {"Completes", false},     {"Reason", ""}};
}

TEST_F(PromotionTest, PreviewListsEachLearnerWithTheActionOfTheRecordedStatus) {
  // Learners by name; a class mapped to no target is left out; nothing needs the current term.
  EXPECT_EQ(
      Ok("PreviewPromotion", Json::array({kMappings, kTerm})),
      Json({{"Rows",
             {Row("S5", "Abena", "", "Skip"), Row("S1", "Ama", "Promoted", "Promote"),
              Row("S3", "Esi", "Repeated", "Repeat"), Row("S2", "Kofi", "Conditional Promotion", "Promote"),
              Row("S4", "Yaw", "promoted", "Skip")}},
            {"PromoteCount", 2},
            {"RepeatCount", 1},
            {"SkipCount", 2},
            {"PromotionTerm", true}}));
  EXPECT_EQ(ClassOf("S1"), "JHS 1") << "a preview moves nobody";

  // Statuses of another term (none recorded) skip everybody.
  const Json other = Ok("PreviewPromotion", Json::array({kMappings, "2025/2026 Term 1"}));
  EXPECT_EQ(other["SkipCount"], 5);
  EXPECT_EQ(Ok("PreviewPromotion", Json::array({Json::array(), kTerm}))["Rows"], Json::array());
}

TEST_F(PromotionTest, CommitMovesOnlyThePromotedWithOverrides) {
  const Json overrides = {{{"StudentID", "S5"}, {"Action", "Skip"}},
                          {{"StudentID", "S5"}, {"Action", "Promote"}},  // the later choice wins
                          {{"StudentID", "S2"}, {"Action", "Repeat"}},
                          {{"StudentID", "S6"}, {"Action", "Promote"}}};  // not in the preview: ignored
  EXPECT_EQ(Ok("CommitPromotion", Json::array({kMappings, kTerm, overrides})),
            Json({{"Promoted", 2}, {"KeptBack", 2}, {"Skipped", 1}, {"Completed", 0}}));
  const struct {
    const char* id;
    const char* now;
  } kWant[] = {{"S1", "JHS 2"}, {"S5", "JHS 2"}, {"S2", "JHS 1"},
               {"S3", "JHS 1"}, {"S4", "JHS 1"}, {"S6", "JHS 2"}};
  for (const auto& w : kWant) EXPECT_EQ(ClassOf(w.id), w.now) << w.id;

  // Only the class moved: the scores and term records stay where they were made.
  Ok("SetCurrentTerm", Json::array({kTerm}));
  const Json jhs1 = Ok("GetClassSummary", Json::array({"JHS 1"}));
  EXPECT_EQ(jhs1.size(), 5u);
  EXPECT_EQ(jhs1[0]["Student"]["Class"], "JHS 2");
  EXPECT_EQ(jhs1[0]["Meta"]["PromotionStatus"], "Promoted");
  EXPECT_EQ(Err("GetReportCard", Json::array({"S1"})), "Ama has no scores recorded for 2024/2025 Term 3 yet");
}

TEST_F(PromotionTest, CommitWithNobodyPromotedMovesNobody) {
  const Json overrides = {{{"StudentID", "S1"}, {"Action", "Repeat"}},
                          {{"StudentID", "S2"}, {"Action", "Skip"}}};
  EXPECT_EQ(Ok("CommitPromotion", Json::array({kMappings, kTerm, overrides})),
            Json({{"Promoted", 0}, {"KeptBack", 2}, {"Skipped", 3}, {"Completed", 0}}));
  for (const char* id : {"S1", "S2", "S3", "S4", "S5"}) EXPECT_EQ(ClassOf(id), "JHS 1") << id;
}

TEST_F(PromotionTest, UnrecognizedOverrideRefusesTheWholeCommit) {
  static const struct {
    const char* action;
    const char* want;
  } kCases[] = {
      {"promote", R"(unrecognized promotion override action "promote" for student "S1")"},
      {"", R"(unrecognized promotion override action "" for student "S1")"},
      {"Promote ", R"(unrecognized promotion override action "Promote " for student "S1")"},
      {"Promoted", R"(unrecognized promotion override action "Promoted" for student "S1")"},
  };
  for (const auto& c : kCases) {
    const Json overrides = {{{"StudentID", "S5"}, {"Action", "Promote"}},
                            {{"StudentID", "S1"}, {"Action", c.action}}};
    EXPECT_EQ(Err("CommitPromotion", Json::array({kMappings, kTerm, overrides})), c.want);
  }
  for (const char* id : {"S1", "S2", "S5"}) EXPECT_EQ(ClassOf(id), "JHS 1") << id;
}

}  // namespace
}  // namespace ruro::app::testing
