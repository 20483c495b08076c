// A class's computed results and one learner's report card data.
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

constexpr const char* kPrevious = "2024/2025 Term 2";
constexpr const char* kCurrent = "2024/2025 Term 3";

class ResultsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Json settings = Ok("GetSettings");
    settings["Classes"] = {{{"Name", "JHS 1A"},
                            {"Level", "JHS"},
                            {"ClassTeacherName", "Mr. Tetteh"},
                            {"ClassTeacherSignaturePath", "/sig.png"}},
                           {{"Name", "KG 1"}, {"Level", "Kindergarten"}}};
    settings["LevelSubjects"][0]["Subjects"] = Json::array();  // Kindergarten without a subject list
    Ok("SaveSettings", Json::array({settings}));
  }

  // Two terms of JHS 1A: Ama and Kofi in both, Esi only in the earlier one, and Yaw
  // scored under JHS 1B earlier and under JHS 1A now.
  void TwoTerms() {
    UseTerm("2024/2025", "Term 2");
    Import(ScoreSheet({"S1,Ama,35,50", "S2,Kofi,10,15", "S3,Esi,30,45"}), "JHS 1A", "English Language");
    Import(ScoreSheet({"S1,Ama,30,40", "S2,Kofi,12,20", "S3,Esi,38,55"}), "JHS 1A", "Mathematics");
    Import(ScoreSheet({"S4,Yaw,40,60"}), "JHS 1B", "Mathematics");
    previous_ = Ok("GetClassSummary", Json::array({"JHS 1A"}));

    UseTerm("2024/2025", "Term 3");
    Import(ScoreSheet({"S1,Ama,36,55", "S2,Kofi,10,12", "S4,Yaw,20,30"}), "JHS 1A", "English Language");
    Import(ScoreSheet({"S1,Ama,33,50", "S2,Kofi,11,14", "S4,Yaw,25,35"}), "JHS 1A", "Mathematics");
  }

  static Json Find(const Json& summaries, const std::string& id) {
    for (const auto& s : summaries) {
      if (s["Student"]["ID"] == id) return s;
    }
    return nullptr;
  }

  Json previous_;
};

TEST_F(ResultsTest, ClassSummaryAttachesThePreviousStandingFromTheSameClass) {
  TwoTerms();
  ASSERT_EQ(previous_.size(), 3u);
  for (const auto& s : previous_) EXPECT_EQ(s["PreviousTerm"], nullptr) << "no term before the first";

  const Json current = Ok("GetClassSummary", Json::array({"JHS 1A"}));
  // By learner ID; Esi, without scores now, is not listed.
  ASSERT_EQ(current.size(), 3u);
  EXPECT_EQ(current[0]["Student"]["ID"], "S1");
  EXPECT_EQ(current[1]["Student"]["ID"], "S2");
  EXPECT_EQ(current[2]["Student"]["ID"], "S4");
  for (const auto& s : current) {
    EXPECT_EQ(s["TermKey"], kCurrent);
    EXPECT_EQ(s["ClassSize"], 3);
  }

  for (const char* id : {"S1", "S2"}) {
    const Json before = Find(previous_, id);
    EXPECT_EQ(Find(current, id)["PreviousTerm"], Json({{"TermKey", kPrevious},
                                                       {"TotalScore", before["TotalScore"]},
                                                       {"AverageScore", before["AverageScore"]},
                                                       {"Position", before["Position"]},
                                                       {"Aggregate", before["Aggregate"]}}))
        << id;
  }
  // Positions are those within the earlier group: Esi was ahead of Kofi.
  EXPECT_EQ(Find(current, "S2")["PreviousTerm"]["Position"], 3);
  // Yaw's earlier scores were under another class name.
  EXPECT_EQ(Find(current, "S4")["PreviousTerm"], nullptr);
}

TEST_F(ResultsTest, ReportCardCarriesTermClassSummaryAndSuggestions) {
  TwoTerms();
  Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S1"}, {"Conduct", "Respectful"}}}));
  const Json summary = Ok("GetClassSummary", Json::array({"JHS 1A"}));

  const Json card = Ok("GetReportCard", Json::array({"S1"}));
  EXPECT_EQ(card["Term"], Ok("CurrentTerm"));
  EXPECT_EQ(card["Class"], Json({{"Name", "JHS 1A"},
                                 {"Level", "JHS"},
                                 {"ClassTeacherName", "Mr. Tetteh"},
                                 {"ClassTeacherSignaturePath", "/sig.png"}}));
  EXPECT_EQ(card["Summary"], Find(summary, "S1"));
  EXPECT_EQ(card["Summary"]["Meta"]["Conduct"], "Respectful") << "term records saved show at once";
  EXPECT_NE(card["Summary"]["PreviousTerm"], nullptr);
  EXPECT_NE(card["SuggestedClassTeacherRemark"], "");
  EXPECT_NE(card["SuggestedHeadteacherRemark"], "");
  // "Term 3" is the promotion term; the minimum average is 40.
  EXPECT_EQ(card["SuggestedPromotionStatus"], "Promoted");
  EXPECT_EQ(Ok("GetReportCard", Json::array({"S2"}))["SuggestedPromotionStatus"], "Repeated");
}

TEST_F(ResultsTest, ReportCardFailures) {
  TwoTerms();
  // Kofi taken to JHS 2A by a sheet whose score is skipped: his scores stay under JHS 1A.
  Ok("CommitImport", Json::array({ScoreSheet({"S2,Kofi,1,1"}), "JHS 2A", "Mathematics", "", false}));
  static const struct {
    const char* id;
    const char* want;
  } kCases[] = {
      {"nobody", R"(no such student "nobody")"},
      {"a\"b", R"(no such student "a\"b")"},
      {"S3", "Esi has no scores recorded for 2024/2025 Term 3 yet"},
      {"S2", "Kofi has no scores recorded for 2024/2025 Term 3 yet"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Err("GetReportCard", Json::array({c.id})), c.want) << c.id;
  EXPECT_EQ(Ok("GetClassSummary", Json::array({"JHS 2A"})), Json::array()) << "a class without scores";
}

TEST_F(ResultsTest, ClassRecordAndSubjectListsFollowTheClassLevel) {
  UseTerm("2024/2025", "Term 1");
  // Totals 85, 72 and 50 give the fixed grades 1, 2 and 6.
  for (const char* class_name : {"JHS 1A", "JHS 9", "KG 1"}) {
    Import(ScoreSheet({std::string("S-") + class_name + ",Ama,20,30"}), class_name, "French");
    Import(ScoreSheet({std::string("S-") + class_name + ",Ama,32,40"}), class_name, "Mathematics");
    Import(ScoreSheet({std::string("S-") + class_name + ",Ama,35,50"}), class_name, "English Language");
  }
  static const struct {
    const char* class_name;
    const char* level;
    std::vector<std::string> order;
    int aggregate;
  } kCases[] = {
      // JHS: the level's order; English and Mathematics core, French the best other.
      {"JHS 1A", "JHS", {"English Language", "Mathematics", "French"}, 9},
      // A class missing from the settings is a JHS class.
      {"JHS 9", "JHS", {"English Language", "Mathematics", "French"}, 9},
      // An empty subject list: no core subject, the two best grades.
      {"KG 1", "Kindergarten", {"French", "Mathematics", "English Language"}, 3},
  };
  for (const auto& c : kCases) {
    const Json card = Ok("GetReportCard", Json::array({std::string("S-") + c.class_name}));
    EXPECT_EQ(card["Class"]["Name"], c.class_name);
    EXPECT_EQ(card["Class"]["Level"], c.level) << c.class_name;
    std::vector<std::string> order;
    for (const auto& s : card["Summary"]["Subjects"]) order.push_back(s["Subject"]);
    EXPECT_EQ(order, c.order) << c.class_name;
    EXPECT_EQ(card["Summary"]["Aggregate"], c.aggregate) << c.class_name;
  }
  EXPECT_EQ(Ok("GetReportCard", Json::array({"S-JHS 9"}))["Class"],
            Json({{"Name", "JHS 9"},
                  {"Level", "JHS"},
                  {"ClassTeacherName", ""},
                  {"ClassTeacherSignaturePath", ""}}));
}

}  // namespace
}  // namespace ruro::app::testing
