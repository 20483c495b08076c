/*
 * Checks how ParseClassList turns CSV text into learner rows and row errors, and how SexCode
 * reduces spellings to F or M. The row tests unwrap the result with ParseOk and compare whole rows
 * and error lists, so a wrong field or an extra message shows up too. A fault in a row leaves the
 * sheet usable; empty text or missing columns fail the call. A learner's ID may be listed once,
 * and later rows that repeat it are refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "importer/importer.hpp"

namespace ruro::importer {

// gtest finds this by argument-dependent lookup to print rows in failure messages, so it has to
// stay in the type's own namespace, outside the unnamed one. An absent optional prints as "-".
void PrintTo(const ParsedLearnerRow& r, std::ostream* os) {
  *os << "{" << r.Row << ", " << r.StudentID << ", " << r.StudentName << ", " << r.Sex.value_or("-") << ", "
      << (r.Age ? std::to_string(*r.Age) : "-") << ", " << r.HouseSection.value_or("-") << "}";
}

namespace {

constexpr std::string_view kHeader = "StudentID,StudentName,Sex,Age,HouseSection\n";

ClassList ParseOk(std::string_view text) {
  auto list = ParseClassList(text);
  EXPECT_TRUE(list) << list.error().message();
  return list ? *list : ClassList{};
}

TEST(ParseClassListTest, AcceptedRows) {
  std::string wide_house;
  for (int i = 0; i < 60; ++i) wide_house += "\xC6\x90";
  // Not static and with std::string rows, since some rows are joined from text built in this test;
  // a string_view to such a temporary would dangle.
  const struct {
    std::string row;
    ParsedLearnerRow want;
  } kCases[] = {
      {"A1,Ama Mensah,F,12,Blue", {2, "A1", "Ama Mensah", "F", 12, "Blue"}},
      // Blank details are absent, not empty: they keep what is on file.
      {"A1,Ama,,,", {2, "A1", "Ama", std::nullopt, std::nullopt, std::nullopt}},
      {"  A1 , Ama ,  m , 2 ,  Red House ", {2, "A1", "Ama", "M", 2, "Red House"}},
      {"A1,Ama,female,30,", {2, "A1", "Ama", "F", 30, std::nullopt}},
      {"A1,Kofi,MALE,,", {2, "A1", "Kofi", "M", std::nullopt, std::nullopt}},
      {"A1,Esi,Girl,,", {2, "A1", "Esi", "F", std::nullopt, std::nullopt}},
      {"A1,Yaw,boy,,", {2, "A1", "Yaw", "M", std::nullopt, std::nullopt}},
      {"A1,\"Owusu, Esi \"\"Maa\"\"\",F,,\"Aggrey, Blue\"",
       {2, "A1", "Owusu, Esi \"Maa\"", "F", std::nullopt, "Aggrey, Blue"}},
      {"A1,Ama,,," + std::string(60, 'h'),
       {2, "A1", "Ama", std::nullopt, std::nullopt, std::string(60, 'h')}},
      // Characters, not bytes: sixty "Ɛ" are 120 bytes.
      {"A1,Ama,,," + wide_house, {2, "A1", "Ama", std::nullopt, std::nullopt, wide_house}},
  };
  for (const auto& c : kCases) {
    const ClassList list = ParseOk(std::string(kHeader) + c.row + "\n");
    EXPECT_TRUE(list.errors.empty()) << c.row << ": " << (list.errors.empty() ? "" : list.errors[0].Message);
    EXPECT_EQ(list.rows, std::vector<ParsedLearnerRow>{c.want}) << c.row;
  }
}

TEST(ParseClassListTest, RowMessages) {
  // 61 is one over the limit of 60. The wide string also has 61 characters, in 122 bytes, and gets
  // the same message.
  std::string long_house(61, 'h');
  std::string long_wide_house;
  for (int i = 0; i < 61; ++i) long_wide_house += "\xC6\x90";
  // Ages 1 and 31 sit just outside the range, whose ends 2 and 30 are accepted in the test above.
  // Text that is no whole number gets a different message from a number out of range.
  const struct {
    std::string row;
    std::string want;
  } kCases[] = {
      {",Ama,F,12,", "StudentID is required"},
      {"A1,  ,F,12,", "StudentName is required"},
      {"A1,Ama,X,12,", "Sex: \"X\" is not F or M (Female, Male, Girl and Boy also do)"},
      {"A1,Ama,Fe male,12,", "Sex: \"Fe male\" is not F or M (Female, Male, Girl and Boy also do)"},
      {"A1,Ama,F,twelve,", "Age: \"twelve\" is not a whole number of years"},
      {"A1,Ama,F,12.5,", "Age: \"12.5\" is not a whole number of years"},
      {"A1,Ama,F,1,", "Age: 1 is not between 2 and 30"},
      {"A1,Ama,F,31,", "Age: 31 is not between 2 and 30"},
      {"A1,Ama,F,2011,", "Age: 2011 is not between 2 and 30"},
      {"A1,Ama,F,-5,", "Age: -5 is not between 2 and 30"},
      {"A1,Ama,F,0,", "Age: 0 is not between 2 and 30"},
      {"A1,Ama,F,=B2+1,",
       "the Age cell holds a formula without a saved value; open the file in Excel or Calc and save it "
       "again"},
      {"A1,Ama,F,12," + long_house, "HouseSection: longer than 60 characters"},
      {"A1,Ama,F,12," + long_wide_house, "HouseSection: longer than 60 characters"},
      {"A1,Ama,F,12", "could not parse row: record on line 2: wrong number of fields"},
      {",,X,1,", "StudentID is required"},  // the first failure ends the row
  };
  for (const auto& c : kCases) {
    const ClassList list = ParseOk(std::string(kHeader) + c.row + "\n");
    EXPECT_TRUE(list.rows.empty()) << c.row;
    EXPECT_EQ(list.errors, (std::vector<RowError>{{2, c.want}})) << c.row;
  }
}

// The mark must be skipped and the blanks trimmed before names are compared, or the first column,
// housesection, would be reported missing.
TEST(ParseClassListTest, HeadersInAnyCaseAndOrder) {
  // Excel's "CSV UTF-8" byte-order mark, other letter case, other order, an extra column.
  const ClassList list = ParseOk(
      "\xEF\xBB\xBF housesection ,AGE,Remarks,studentname,  Sex,STUDENTID\r\n"
      "Blue,12,quiet,Ama,F,A1\r\n");
  EXPECT_TRUE(list.errors.empty());
  EXPECT_EQ(list.rows, (std::vector<ParsedLearnerRow>{{2, "A1", "Ama", "F", 12, "Blue"}}));
}

// A blank inside a name, as in "House Section", is not removed, so that column counts as missing.
// The data row under the short header yields no row error: the call fails as a whole.
TEST(ParseClassListTest, SheetFailures) {
  static const struct {
    std::string_view text;
    std::string_view want;
  } kCases[] = {
      {"", "CSV is empty"},
      {"StudentID,StudentName\nA1,Ama\n",
       "CSV is missing required column(s): sex, age, housesection "
       "(expected StudentID, StudentName, Sex, Age, HouseSection)"},
      {"StudentID,StudentName,Sex,Age,House Section\n",
       "CSV is missing required column(s): housesection "
       "(expected StudentID, StudentName, Sex, Age, HouseSection)"},
      // A score sheet chosen by mistake.
      {"StudentID,StudentName,ClassScore,ExamScore\n",
       "CSV is missing required column(s): sex, age, housesection "
       "(expected StudentID, StudentName, Sex, Age, HouseSection)"},
  };
  for (const auto& c : kCases) {
    auto list = ParseClassList(c.text);
    ASSERT_FALSE(list) << c.text;
    EXPECT_EQ(list.error().message(), c.want);
  }
}

// The records are header 1, A1 2, A2 3, A1 again 4, the comma row 5, A2 again 6 and a2 7. IDs are
// compared after trimming but with case kept, so " A2 " repeats A2 while "a2" is a new learner.
TEST(ParseClassListTest, AnIdListedTwiceFailsOnItsLaterRows) {
  const ClassList list = ParseOk(std::string(kHeader) +
                                 "A1,Ama,F,99,\n"  // refused, yet it lists A1
                                 "A2,Kofi,M,,\n"
                                 "\n"
                                 "A1,Ama Mensah,F,12,\n"
                                 ",,,,\n"
                                 " A2 ,Kofi B,,,\n"
                                 "a2,Other Kofi,,,\n");
  EXPECT_EQ(list.rows, (std::vector<ParsedLearnerRow>{
                           {3, "A2", "Kofi", "M", std::nullopt, std::nullopt},
                           {7, "a2", "Other Kofi", std::nullopt, std::nullopt, std::nullopt}}));
  // Row 2 fails on its age, yet row 4 still names it as the first listing, so a valid later row
  // does not stand in for a refused one.
  EXPECT_EQ(list.errors, (std::vector<RowError>{
                             {2, "Age: 99 is not between 2 and 30"},
                             {4, "StudentID \"A1\" is already listed on row 2; list each learner once"},
                             {6, "StudentID \"A2\" is already listed on row 3; list each learner once"},
                         }));
}

// Outer blanks and letter case are ignored, but the whole word must match: "fm" and "women" are
// not accepted by part, and G and B are no short forms. Other text, empty included, gives no code.
TEST(SexCodeTest, Spellings) {
  for (const std::string_view f : {"F", "f", "Female", "FEMALE", "girl", " Girl "})
    EXPECT_EQ(SexCode(f), "F") << f;
  for (const std::string_view m : {"M", "m", "Male", "BOY", "boy"}) EXPECT_EQ(SexCode(m), "M") << m;
  for (const std::string_view other : {"", "x", "fm", "women", "G", "B"})
    EXPECT_EQ(SexCode(other), std::nullopt);
}

}  // namespace
}  // namespace ruro::importer
