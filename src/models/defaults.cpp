/*
 * Builds the starting settings: score maxima, three grading tables, the subjects of each school
 * level and the promotion threshold, with custom bands as the active system and no classes.
 */
#include "models/models.hpp"

namespace ruro::models {

Settings DefaultSettings() {
  Settings s;
  s.School.Name = "Your School Name";
  // The two maxima add up to 100, the upper end of the score bands below.
  s.ClassScoreMax = 40;
  s.ExamScoreMax = 60;
  s.ActiveSystem = kCustomBands;
  // Bands ascend and adjoin at whole numbers, 44 ending one and 45 starting the next, so moving
  // one bound means moving its neighbour too.
  s.FixedBands = {
      {0, 39, "9", "Fail"},    {40, 44, "8", "Pass"},      {45, 49, "7", "Pass"},
      {50, 54, "6", "Credit"}, {55, 59, "5", "Credit"},    {60, 64, "4", "Credit"},
      {65, 69, "3", "Good"},   {70, 79, "2", "Very Good"}, {80, 100, "1", "Excellent"},
  };
  s.NaCCABands = {
      {0, 39, "Beginning", "Shows minimal understanding of expected competencies"},
      {40, 54, "Developing", "Shows partial understanding; needs more support"},
      {55, 69, "Approaching Proficiency", "Close to meeting expected competencies"},
      {70, 84, "Proficient", "Meets expected competencies confidently"},
      {85, 100, "Highly Proficient", "Exceeds expected competencies"},
  };
  // The first number is a running percentage, not a width: 4, 11, 23 means shares of 4, 7 and 12
  // percent. The last entry must stay at 100 to cover everyone.
  s.StanineBands = {
      {4, 1, "Excellent"},     {11, 2, "Very Good"}, {23, 3, "Good"},
      {40, 4, "High Average"}, {60, 5, "Average"},   {77, 6, "Below Average"},
      {89, 7, "Weak"},         {96, 8, "Very Weak"}, {100, 9, "Failed"},
  };
  // The last member is the core subject list; nullopt means the level has none and is encoded as
  // null. The JHS core names repeat entries of its full list with the same spelling.
  s.LevelSubjects = {
      {"Kindergarten",
       std::vector<std::string>{"Language & Literacy", "Numeracy", "Our World Our People", "Creative Arts",
                                "Physical Development"},
       std::nullopt},
      {"Primary",
       std::vector<std::string>{"English Language", "Mathematics", "Science", "Social Studies", "R.M.E.",
                                "Ghanaian Language", "Creative Arts", "Physical Education", "Computing/ICT"},
       std::nullopt},
      {"JHS",
       std::vector<std::string>{"English Language", "Mathematics", "Integrated Science", "Social Studies",
                                "R.M.E.", "Career Technology", "Creative Arts & Design", "French",
                                "Ghanaian Language", "Computing/ICT"},
       std::vector<std::string>{"English Language", "Mathematics", "Integrated Science", "Social Studies"}},
  };
  s.Classes = {};
  s.PromotionMinAverage = 40;
  return s;
}

}  // namespace ruro::models
