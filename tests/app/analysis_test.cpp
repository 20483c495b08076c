// The results analysis of a class and of the school, read against the report cards.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixture.hpp"
#include "summary/summary.hpp"

namespace ruro::app::testing {
namespace {

// Checks the class and school analyses against figures that can be worked out by hand. SetUp cuts
// the settings down to four classes and two JHS subjects. TwoTerms then fills the terms with marks
// and leaves Term 3 current, so a test that uses it calls it before asking for an analysis.
// ExpectAgreesWithCards takes a second route to the same figures and rebuilds them from the report
// cards. previous_ carries the Term 2 summaries of JHS 1A from TwoTerms to the test that compares
// them with the analysis.
class AnalysisTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The settings are read whole, altered and saved whole, so whatever is not named here keeps
    // the value the app gave it.
    Json settings = Ok("GetSettings");
    // Listed out of name order; KG 2 never gets marks.
    settings["Classes"] = {{{"Name", "JHS 1B"}, {"Level", "JHS"}},
                           {{"Name", "JHS 1A"}, {"Level", "JHS"}},
                           {{"Name", "KG 1"}, {"Level", "Kindergarten"}},
                           {{"Name", "KG 2"}, {"Level", "Kindergarten"}}};
    for (auto& level : settings["LevelSubjects"]) {
      // With no subject listed, a Kindergarten learner has nothing to miss and counts as fully
      // covered, and KG 2 shows an empty subject list.
      if (level["Level"] == "Kindergarten") level["Subjects"] = Json::array();
      if (level["Level"] == "JHS") {
        // The order matters: tests read Mathematics as index 1 of the analysis's subjects.
        level["Subjects"] = {"English Language", "Mathematics"};
        // Both subjects are core, so a learner's aggregate is the sum of at most two grades, which
        // keeps the expected bands easy to work out.
        level["CoreSubjects"] = {"English Language", "Mathematics"};
      }
    }
    Ok("SaveSettings", Json::array({settings}));
  }

  // A term without marks, then two terms of JHS 1A: Ama and Kofi in both, Esi only in
  // the earlier one, Yaw in JHS 1B earlier and JHS 1A now, Abena new now and without
  // Mathematics. This term JHS 1B, KG 1 and two classes missing from the settings
  // (JHS 9, Basic 3) have marks too.
  void TwoTerms() {
    // Term 1 is made only to stay empty: the school's list of terms must leave it out.
    UseTerm("2024/2025", "Term 1");
    UseTerm("2024/2025", "Term 2");
    // The two numbers in a row add up to the subject's total: Ama has 35 + 50 = 85 in English
    // Language here and 30 + 40 = 70 in Mathematics, an average of 77.5.
    Import(ScoreSheet({"S1,Ama,35,50", "S2,Kofi,10,15", "S3,Esi,30,45"}), "JHS 1A", "English Language");
    Import(ScoreSheet({"S1,Ama,30,40", "S2,Kofi,12,20", "S3,Esi,38,55"}), "JHS 1A", "Mathematics");
    Import(ScoreSheet({"S4,Yaw,40,60"}), "JHS 1B", "Mathematics");
    // Taken before Term 3 is selected, because the summary is that of the current term.
    previous_ = Ok("GetClassSummary", Json::array({"JHS 1A"}));

    UseTerm("2024/2025", "Term 3");
    // Abena appears in this sheet but not in the Mathematics one, so her average is her English
    // total alone, 30 + 40 = 70.
    Import(ScoreSheet({"S1,Ama,36,55", "S2,Kofi,10,12", "S4,Yaw,20,30", "S5,Abena,30,40"}), "JHS 1A",
           "English Language");
    // Another class's sheet between two of JHS 1A's.
    Import(ScoreSheet({"S7,Kwame,30,50", "S8,Adwoa,20,20"}), "JHS 1B", "Mathematics");
    Import(ScoreSheet({"S1,Ama,33,50", "S2,Kofi,11,14", "S4,Yaw,25,35"}), "JHS 1A", "Mathematics");
    // KG 1 has marks in a subject its level does not list.
    Import(ScoreSheet({"S11,Efua,20,30"}), "KG 1", "Numeracy");
    Import(ScoreSheet({"S9,Kojo,25,25"}), "JHS 9", "English Language");
    Import(ScoreSheet({"S10,Akua,30,30"}), "Basic 3", "English Language");
    // Abena's sex is left out on purpose: she counts as a learner but in neither the girls' nor
    // the boys' figures.
    for (const auto& [id, name, sex] :
         {std::tuple{"S1", "Ama", "F"}, {"S2", "Kofi", "M"}, {"S4", "Yaw", "M"}}) {
      Ok("UpdateStudentDetails", Json::array({{{"ID", id}, {"Name", name}, {"Sex", sex}}}));
    }
    // Days present, then days held. Abena has no row, so attendance is recorded for three of the
    // four learners.
    Ok("CommitAttendanceImport", Json::array({AttendanceSheet({"S1,58,60", "S2,40,60", "S4,30,60"})}));
  }

  // Every figure of the class's analysis against what each learner's report card says.
  void ExpectAgreesWithCards(const std::string& class_name) {
    SCOPED_TRACE(class_name);
    const Json analysis = Ok("GetClassAnalysis", Json::array({class_name}));
    const Json summaries = Ok("GetClassSummary", Json::array({class_name}));
    // An assertion, not an expectation: with a different number of learners the comparisons below
    // would only repeat the same failure.
    ASSERT_EQ(analysis["Learners"], summaries.size());
    std::map<std::string, std::vector<Json>> lines;  // every card's line, by subject
    double sum = 0;
    for (const auto& s : summaries) {
      const Json card = Ok("GetReportCard", Json::array({s["Student"]["ID"]}))["Summary"];
      EXPECT_EQ(card["ClassSize"], analysis["Learners"]);
      // The class average is rebuilt as the mean of the learners' averages, not as the mean of the
      // subject averages. For JHS 1A in Term 3 that is (87 + 23.5 + 55 + 70) / 4 = 58.875, while
      // the subjects' 58.3 and 56 would give about 57.
      sum += card["AverageScore"].get<double>();
      for (const auto& line : card["Subjects"]) lines[line["Subject"]].push_back(line);
      for (const char* list : {"Risers", "Fallers"}) {
        for (const auto& m : analysis[list]) {
          // The lists hold only some of the learners, so a card without an entry is normal; an
          // entry that belongs to this card must match it in both terms.
          if (m["StudentID"] != card["Student"]["ID"]) continue;
          EXPECT_EQ(m["Name"], card["Student"]["Name"]);
          EXPECT_EQ(m["Average"], card["AverageScore"]);
          EXPECT_EQ(m["Position"], card["Position"]);
          EXPECT_EQ(m["PreviousAverage"], card["PreviousTerm"]["AverageScore"]);
          EXPECT_EQ(m["PreviousPosition"], card["PreviousTerm"]["Position"]);
        }
      }
    }
    // Keeps a class without learners from dividing by zero.
    if (!summaries.empty()) {
      EXPECT_EQ(analysis["Average"], summary::round1(sum / static_cast<double>(summaries.size())));
    }

    for (const auto& f : analysis["Subjects"]) {
      // Indexing the map adds an empty list for a subject that no card has a line for, and the
      // analysis must then report 0 learners in it.
      const std::vector<Json>& own = lines[f["Subject"]];
      SCOPED_TRACE(f["Subject"].get<std::string>());
      EXPECT_EQ(f["Learners"], own.size());
      std::map<std::string, std::int64_t> grades;
      std::vector<double> totals;
      for (const auto& line : own) {
        EXPECT_EQ(f["Average"], line["ClassAverage"]);
        EXPECT_EQ(f["Learners"], line["GroupSize"]);
        totals.push_back(line["Total"]);
        ++grades[line["Grade"]];
      }
      // The maximum and minimum of an empty range are undefined, so a subject without marks skips
      // them.
      if (!totals.empty()) {
        EXPECT_EQ(f["Highest"], std::ranges::max(totals));
        EXPECT_EQ(f["Lowest"], std::ranges::min(totals));
      }
      // The counts under the labels, "No grade" among them, must add up to the subject's learners:
      // nobody is dropped and nobody is counted under two grades.
      std::int64_t counted = 0;
      for (const auto& g : f["Grades"]) {
        counted += g["Learners"].get<std::int64_t>();
        if (g["Label"] != "No grade") {
          EXPECT_EQ(g["Learners"], grades[g["Label"]]) << g["Label"];
        }
      }
      EXPECT_EQ(counted, own.size());
    }
  }

  // Counts under labels in order: each 0 but those given.
  static Json Counts(const std::vector<std::string>& labels, const std::map<std::string, int>& given) {
    // The result compares equal only with the same labels in the same order. A key of given that
    // is not among the labels is passed over silently, so it must be spelled exactly like its
    // label, en dash included.
    Json out = Json::array();
    for (const auto& l : labels) {
      out.push_back({{"Label", l}, {"Learners", given.contains(l) ? given.at(l) : 0}});
    }
    return out;
  }

  Json previous_;
};

// The grade labels of both the custom bands and the stanines, in the order the analysis lists
// them.
const std::vector<std::string> kNumbers = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Pins each part of one class's analysis to literal values, so a mistake shared by the analysis
// and the report cards would still show here.
TEST_F(AnalysisTest, ClassAnalysisOfTwoTerms) {
  TwoTerms();
  const Json a = Ok("GetClassAnalysis", Json::array({"JHS 1A"}));
  EXPECT_EQ(a["Class"], "JHS 1A");
  EXPECT_EQ(a["Level"], "JHS");
  EXPECT_EQ(a["Term"], Ok("CurrentTerm"));
  EXPECT_EQ(a["PreviousTerm"]["Key"], "2024/2025 Term 2");
  EXPECT_EQ(a["GradingSystem"], "Custom Score Bands");
  // Averages 87 (Ama), 23.5 (Kofi), 55 (Yaw) and 70 (Abena, English only).
  EXPECT_EQ(a["Learners"], 4);
  // 235.5 / 4 = 58.875, rounded to one decimal. Abena's single subject weighs as much as the
  // others' two, because learners are averaged and not marks.
  EXPECT_EQ(a["Average"], 58.9);
  EXPECT_EQ(a["PreviousAverage"], 63.3);  // 77.5, 28.5, 84
  EXPECT_EQ(a["Girls"], 1);
  EXPECT_EQ(a["Boys"], 2);
  EXPECT_EQ(a["GirlsAverage"], 87);
  // Kofi and Yaw: (23.5 + 55) / 2 = 39.25, rounded up to 39.3.
  EXPECT_EQ(a["BoysAverage"], 39.3);
  // English Language has the totals 91, 22, 50 and 70: 233 / 4 = 58.25 gives 58.3, and the boys'
  // 22 and 50 give 36. Mathematics has 83, 25 and 60, a mean of 56. The earlier averages take in
  // Esi, who has since left: (85 + 25 + 75) / 3 = 61.7 in English Language.
  EXPECT_EQ(a["Subjects"], Json::parse(R"([
    {"Subject": "English Language", "Core": true, "Learners": 4, "Average": 58.3, "Highest": 91, "Lowest": 22,
     "Grades": )" + Counts(kNumbers, {{"1", 1}, {"2", 1}, {"6", 1}, {"9", 1}}).dump() +
                                       R"(, "GirlsAverage": 91, "BoysAverage": 36, "PreviousAverage": 61.7},
    {"Subject": "Mathematics", "Core": true, "Learners": 3, "Average": 56, "Highest": 83, "Lowest": 25,
     "Grades": )" + Counts(kNumbers, {{"1", 1}, {"4", 1}, {"9", 1}}).dump() +
                                       R"(, "GirlsAverage": 83, "BoysAverage": 42.5, "PreviousAverage": 65}
  ])"));
  EXPECT_EQ(a["Averages"], Counts({"0–9.9", "10–19.9", "20–29.9", "30–39.9", "40–49.9", "50–59.9", "60–69.9",
                                   "70–79.9", "80–89.9", "90–100"},
                                  {{"20–29.9", 1}, {"50–59.9", 1}, {"70–79.9", 1}, {"80–89.9", 1}}));
  // English and Mathematics graded 1 and 1 (Ama), 2 alone (Abena), 6 and 4 (Yaw), 9 and 9 (Kofi).
  EXPECT_EQ(a["Aggregates"],
            Counts({"Below 6", "6–10", "11–15", "16–20"}, {{"Below 6", 2}, {"6–10", 1}, {"16–20", 1}}));
  // 128 of 180 days; Abena has none recorded.
  EXPECT_EQ(a["AttendanceRecorded"], 3);
  EXPECT_EQ(a["AttendanceRate"], 71.1);
  // Ama's 58 of 60 days is 96.7%, Kofi's 40 is 66.7%, and Yaw's 30 is exactly 50%, which belongs
  // to the band that starts there.
  EXPECT_EQ(a["AttendanceBands"],
            Counts({"Below 50%", "50–74%", "75–89%", "90–100%"}, {{"50–74%", 2}, {"90–100%", 1}}));
  // Yaw's earlier marks were in JHS 1B: he is new here, like Abena.
  EXPECT_EQ(a["NewLearners"], 2);
  // A positive change of position means moving up: Ama was second behind Esi's 84 and is now
  // first.
  EXPECT_EQ(a["Risers"],
            Json::parse(R"([{"StudentID": "S1", "Name": "Ama", "Average": 87, "PreviousAverage": 77.5,
    "AverageChange": 9.5, "Position": 1, "PreviousPosition": 2, "PositionChange": 1}])"));
  // Kofi falls from third of three to fourth of four, as Abena and Yaw now stand between him and
  // Ama.
  EXPECT_EQ(a["Fallers"],
            Json::parse(R"([{"StudentID": "S2", "Name": "Kofi", "Average": 23.5, "PreviousAverage": 28.5,
    "AverageChange": -5, "Position": 4, "PreviousPosition": 3, "PositionChange": -1}])"));

  // Last term's subject averages are those its cards printed.
  for (const auto& s : previous_) {
    for (const auto& line : s["Subjects"]) {
      for (const auto& f : a["Subjects"]) {
        if (f["Subject"] == line["Subject"]) {
          EXPECT_EQ(f["PreviousAverage"], line["ClassAverage"]);
        }
      }
    }
  }
}

TEST_F(AnalysisTest, EveryFigureAgreesWithTheReportCardsUnderEachSystem) {
  TwoTerms();
  // WAEC Stanine comes last because the saved setting outlives the loop and the check after it
  // needs that system. The marks are not imported again: the grades follow the system that is
  // active when the analysis is asked for.
  for (const char* system : {"Custom Score Bands", "NaCCA Competency Levels", "WAEC Stanine"}) {
    SCOPED_TRACE(system);
    Json settings = Ok("GetSettings");
    settings["ActiveSystem"] = system;
    Ok("SaveSettings", Json::array({settings}));
    EXPECT_EQ(Ok("GetClassAnalysis", Json::array({"JHS 1A"}))["GradingSystem"], system);
    // The four classes cover a class with an earlier term, one sharing a sheet's subject, a level
    // without subjects and a class missing from the settings.
    for (const char* class_name : {"JHS 1A", "JHS 1B", "KG 1", "Basic 3"}) ExpectAgreesWithCards(class_name);
  }
  const Json stanine = Ok("GetClassAnalysis", Json::array({"JHS 1A"}));
  // Mathematics: 1st, 2nd and 3rd of three are stanines 4, 6 and 9.
  EXPECT_EQ(stanine["Subjects"][1]["Grades"], Counts(kNumbers, {{"4", 1}, {"6", 1}, {"9", 1}}));
}

// A class nobody has marks in is a valid question, not an error. Figures that would need a learner
// come back as null or as an empty list.
TEST_F(AnalysisTest, AClassWithoutMarksHasNoLearners) {
  TwoTerms();
  const Json a = Ok("GetClassAnalysis", Json::array({"KG 2"}));
  EXPECT_EQ(a["Class"], "KG 2");
  EXPECT_EQ(a["Level"], "Kindergarten");
  EXPECT_EQ(a["Learners"], 0);
  EXPECT_EQ(a["Subjects"], Json::array()) << "the level lists no subject";
  EXPECT_EQ(a["PreviousAverage"], nullptr);
  EXPECT_EQ(a["AttendanceRate"], nullptr);
  EXPECT_EQ(a["Aggregates"], Json::array());
  EXPECT_EQ(a["Risers"], Json::array());
}

TEST_F(AnalysisTest, TheFirstTermHasNoEarlierFigures) {
  UseTerm("2024/2025", "Term 1");
  Import(ScoreSheet({"S1,Ama,35,50", "S2,Kofi,10,15"}), "JHS 1A", "Mathematics");
  const Json a = Ok("GetClassAnalysis", Json::array({"JHS 1A"}));
  EXPECT_EQ(a["Learners"], 2);
  EXPECT_EQ(a["PreviousTerm"], nullptr);
  EXPECT_EQ(a["PreviousAverage"], nullptr);
  // Index 1 counts on English Language being listed first even though nobody has a mark in it
  // here.
  EXPECT_EQ(a["Subjects"][1]["PreviousAverage"], nullptr);
  // Without an earlier term there is nothing to be new against, so the count is 0 and not 2.
  EXPECT_EQ(a["NewLearners"], 0);
  EXPECT_EQ(a["Risers"], Json::array());
  EXPECT_EQ(a["Fallers"], Json::array());
  EXPECT_EQ(a["GirlsAverage"], nullptr) << "no sex recorded";
}

TEST_F(AnalysisTest, SchoolAnalysisOverClassesAndTerms) {
  TwoTerms();
  const Json school = Ok("GetSchoolAnalysis");
  EXPECT_EQ(school["Term"], Ok("CurrentTerm"));
  // 4 + 2 + 1 + 1 + 1 learners: averages 87, 23.5, 55, 70, 80, 40, 50, 50 and 60.
  EXPECT_EQ(school["Learners"], 9);
  // 515.5 / 9 = 57.28. The mean runs over learners, so a large class weighs more; the mean of the
  // five class averages would be about 55.8.
  EXPECT_EQ(school["Average"], 57.3);
  EXPECT_EQ(school["AttendanceRate"], 71.1);
  // The settings' classes in their order, then the others by name. JHS 1A: Abena lacks Mathematics;
  // KG's level lists no subject, so its learner is covered.
  EXPECT_EQ(school["Classes"], Json::parse(R"([
    {"Class": "JHS 1B", "Level": "JHS", "Learners": 2, "Average": 60, "AttendanceRate": null,
     "FullyCovered": 0, "CoveredShare": 0},
    {"Class": "JHS 1A", "Level": "JHS", "Learners": 4, "Average": 58.9, "AttendanceRate": 71.1,
     "FullyCovered": 3, "CoveredShare": 75},
    {"Class": "KG 1", "Level": "Kindergarten", "Learners": 1, "Average": 50, "AttendanceRate": null,
     "FullyCovered": 1, "CoveredShare": 100},
    {"Class": "KG 2", "Level": "Kindergarten", "Learners": 0, "Average": 0, "AttendanceRate": null,
     "FullyCovered": 0, "CoveredShare": 0},
    {"Class": "Basic 3", "Level": "JHS", "Learners": 1, "Average": 60, "AttendanceRate": null,
     "FullyCovered": 0, "CoveredShare": 0},
    {"Class": "JHS 9", "Level": "JHS", "Learners": 1, "Average": 50, "AttendanceRate": null,
     "FullyCovered": 0, "CoveredShare": 0}
  ])"));
  // Term 1 has no marks. Term 2: 77.5, 28.5 and 84 in JHS 1A, 100 in JHS 1B.
  EXPECT_EQ(school["Terms"], Json::parse(R"([
    {"TermKey": "2024/2025 Term 2", "AcademicYear": "2024/2025", "Label": "Term 2", "Learners": 4, "Average": 72.5},
    {"TermKey": "2024/2025 Term 3", "AcademicYear": "2024/2025", "Label": "Term 3", "Learners": 9, "Average": 57.3}
  ])"));
  // Each class's line is what its own analysis says.
  for (const auto& line : school["Classes"]) {
    // The classes missing from the settings and the empty KG 2 go through the same check.
    const Json a = Ok("GetClassAnalysis", Json::array({line["Class"]}));
    EXPECT_EQ(line["Learners"], a["Learners"]) << line["Class"];
    EXPECT_EQ(line["Average"], a["Average"]) << line["Class"];
    EXPECT_EQ(line["AttendanceRate"], a["AttendanceRate"]) << line["Class"];
  }
}

TEST_F(AnalysisTest, Failures) {
  static const char* kNoTerm = "no current term is set; create and select one on the Settings screen first";
  // These two must run before UseTerm, while no term is current.
  EXPECT_EQ(Err("GetClassAnalysis", Json::array({"JHS 1A"})), kNoTerm);
  EXPECT_EQ(Err("GetSchoolAnalysis"), kNoTerm);
  UseTerm("2024/2025", "Term 1");
  EXPECT_EQ(Err("GetClassAnalysis", Json::array({""})), "choose a class first");
  EXPECT_EQ(Err("GetClassAnalysis", Json::array()), "GetClassAnalysis: expected 1 argument(s), got 0");
  // A term without any marks: every class listed, no term average yet.
  const Json school = Ok("GetSchoolAnalysis");
  EXPECT_EQ(school["Learners"], 0);
  EXPECT_EQ(school["Average"], 0);
  EXPECT_EQ(school["AttendanceRate"], nullptr);
  // Only the four classes of the settings appear; others join the list through their marks.
  EXPECT_EQ(school["Classes"].size(), 4u);
  EXPECT_EQ(school["Terms"], Json::array());
}

}  // namespace
}  // namespace ruro::app::testing
