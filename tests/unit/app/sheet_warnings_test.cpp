/*
 * Checks the warnings raised for a score sheet before it is imported into a class. Each case hands
 * SheetWarnings the sheet's rows, the class, the school's learners and those who left, then
 * compares the whole list of warnings, wording and order included. The rows come from Row and
 * ClassWith, against the shared learners in kSchool. OneEditApart, the comparison of two IDs by a
 * single change, is also tested alone.
 */
#include "app/sheet_warnings.hpp"

#include <gtest/gtest.h>

namespace ruro::app {
namespace {

// A class of three in sequence, one learner of another class, one of no class.
const std::vector<models::Student> kSchool = {
    {"AMJ/24/101", "Ebo Daniel Agyeman", "JHS 2B", "M", 13, "", ""},
    {"AMJ/24/102", "Priscilla Mensah", "JHS 2B", "F", 13, "", ""},
    {"AMJ/24/103", "Ewurabena Bonsu", "JHS 2B", "F", 14, "", ""},
    {"S12", "Ama Mensah", "JHS 2A", "F", 12, "", ""},
    {"S13", "Yaw Boateng", "JHS 2A", "M", 12, "", ""},
    {"S14", "Sam Quaye", "JHS 2A", "", 12, "", ""},
    {"KI1", "Kwesi Arthur", "JHS 1A", "M", 11, "", ""},
};

// The two numbers are the same in every row, so cases differ only by ID and name.
importer::ParsedRow Row(const std::string& id, const std::string& name) {
  return {id, name, 30, 50};
}

// The whole class named as on file, then the rows of a case.
std::vector<importer::ParsedRow> ClassWith(std::vector<importer::ParsedRow> extra) {
  // With the whole class present, no ID of the class is left out of the sheet. That is why
  // AMJ/24/104 raises nothing although it is one character off AMJ/24/101: a near ID matters only
  // when its owner is absent from the sheet.
  std::vector<importer::ParsedRow> rows = {Row("AMJ/24/101", "Ebo Daniel Agyeman"),
                                           Row("AMJ/24/102", "Priscilla Mensah"),
                                           Row("AMJ/24/103", "Ewurabena Bonsu")};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

TEST(SheetWarnings, EachCheckAndWhatItLeavesAlone) {
  const struct {
    const char* what;
    std::vector<importer::ParsedRow> rows;
    // Empty when nothing is to be raised. A new ID gets one warning at most in these cases:
    // AMJ/24/1O1 both resembles an ID on file and carries its learner's name, and only the name is
    // reported. K1l differs from KI1 in two characters, so it is found by treating look-alike
    // characters as equal, not by counting edits. The last case repeats S12 and still expects it
    // once, with her, him or them following the sex on file, them when it is blank.
    std::vector<ImportWarning> want;
  } kCases[] = {
      {"the class as on file", ClassWith({}), {}},
      {"a new learner numbered next in sequence", ClassWith({Row("AMJ/24/104", "Kojo Antwi")}), {}},
      {"a letter O for a zero, under the same name",
       {Row("AMJ/24/1O1", "Ebo Daniel Agyeman"), Row("AMJ/24/102", "Priscilla Mensah")},
       {{"name on file", "AMJ/24/1O1",
         R"(AMJ/24/1O1 "Ebo Daniel Agyeman" is new, but Ebo Daniel Agyeman is on file as AMJ/24/101: a mistyped ID?)"}}},
      {"the name matches whatever its case and spacing",
       ClassWith({Row("X9", "  ama   MENSAH ")}),
       {{"name on file", "X9",
         R"(X9 "  ama   MENSAH " is new, but Ama Mensah is on file as S12: a mistyped ID?)"}}},
      {"a letter O for a zero, the name misspelt too",
       ClassWith({Row("AMJ/24/1O3", "Ewurabena Bonsu-Ansah")}),
       {{"close ID", "AMJ/24/1O3",
         "AMJ/24/1O3 is new, and close to AMJ/24/103 (Ewurabena Bonsu): a mistyped ID?"}}},
      {"I, l and 1 taken for each other, against an ID of any class",
       ClassWith({Row("K1l", "Kofi"), Row("Kl1", "Kofi"), Row("K11", "Efua")}),
       {{"close ID", "K1l", "K1l is new, and close to KI1 (Kwesi Arthur): a mistyped ID?"},
        {"close ID", "Kl1", "Kl1 is new, and close to KI1 (Kwesi Arthur): a mistyped ID?"},
        {"close ID", "K11", "K11 is new, and close to KI1 (Kwesi Arthur): a mistyped ID?"}}},
      {"one character off an ID of the class the sheet leaves out",
       {Row("AMJ/24/101", "Ebo Daniel Agyeman"), Row("AMJ/24/103", "Ewurabena Bonsu"),
        Row("AMJ/24/12", "Esi Owusu"), Row("AMJ/24/1022", "Kwame Ofori")},
       {{"close ID", "AMJ/24/12",
         "AMJ/24/12 is new, and close to AMJ/24/102 (Priscilla Mensah): a mistyped ID?"},
        {"close ID", "AMJ/24/1022",
         "AMJ/24/1022 is new, and close to AMJ/24/102 (Priscilla Mensah): a mistyped ID?"}}},
      {"one character off an ID of another class raises nothing",
       ClassWith({Row("S15", "Adjoa Sarpong")}),
       {}},
      {"learners on file in another class, each once",
       ClassWith({Row("S12", "Ama Mensah"), Row("S13", "Yaw Boateng"), Row("S14", "Sam Quaye"),
                  Row("S12", "Ama Mensah")}),
       {{"moves class", "S12", "Ama Mensah (S12) is in JHS 2A; importing moves her to JHS 2B."},
        {"moves class", "S13", "Yaw Boateng (S13) is in JHS 2A; importing moves him to JHS 2B."},
        {"moves class", "S14", "Sam Quaye (S14) is in JHS 2A; importing moves them to JHS 2B."}}},
  };
  for (const auto& c : kCases) {
    // Nobody has left the school in these cases, hence the empty last argument.
    EXPECT_EQ(SheetWarnings(c.rows, "JHS 2B", kSchool, {}), c.want) << c.what;
  }
}

TEST(SheetWarnings, ALearnerWhoLeftIsNamed) {
  // The text stored for an ID is placed after the learner's name and ID to form the sentence. The
  // learner is still in kSchool under the same class, so this is the only warning expected.
  const LeftSchool left = {{"AMJ/24/102", "left the school on 2026-04-03"}};
  EXPECT_EQ(SheetWarnings(ClassWith({}), "JHS 2B", kSchool, left),
            (std::vector<ImportWarning>{{"left the school", "AMJ/24/102",
                                         "Priscilla Mensah (AMJ/24/102) left the school on 2026-04-03."}}));
}

TEST(SheetWarnings, OneEditApart) {
  // The distance must be exactly one: equal IDs give false, and so does a swap such as AB and BA,
  // which takes two replacements. Lengths may differ by one, even down to the empty string.
  const struct {
    const char* a;
    const char* b;
    bool want;
  } kCases[] = {
      {"AMJ/24/101", "AMJ/24/102", true},
      {"AMJ/24/101", "AMJ/24/1011", true},
      {"AMJ/24/101", "AMJ/4/101", true},
      {"A", "", true},
      {"AMJ/24/101", "AMJ/24/101", false},
      {"AMJ/24/101", "AMJ/24/210", false},
      {"AB", "BA", false},
      {"ABC", "A", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OneEditApart(c.a, c.b), c.want) << c.a << " / " << c.b;
    // A character added on one side is a character missing on the other, so the answer must not
    // depend on the order of the arguments.
    EXPECT_EQ(OneEditApart(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace ruro::app
