// Builders for report card inputs and helpers that read a finished PDF back with
// poppler's command-line tools (pdftotext, pdfinfo, pdfimages).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "models/models.hpp"
#include "pdf/reportcard.hpp"
#include "support/test_platform.hpp"

namespace ruro::pdf::testing {

// The list is held by value in a function-local static, filled on the first call, so the returned
// reference stays valid until the program ends. Card relies on that for its default argument.
inline const std::vector<std::string>& JHSSubjects() {
  static const std::vector<std::string> kSubjects =
      *models::DefaultSettings().SubjectsForLevel("JHS").Subjects;
  return kSubjects;
}

// Only the total follows from the scores given. Class average, grade, remark, position and group
// size are fixed, so a line with other scores still says grade 3, "Good" and 4th of 38.
inline models::SubjectResult Line(const std::string& subject, double classScore, double examScore) {
  models::SubjectResult r;
  r.Subject = subject;
  r.ClassScore = classScore;
  r.ExamScore = examScore;
  r.Total = classScore + examScore;
  r.ClassAverage = 58.5;
  r.Grade = "3";
  r.Remark = "Good";
  r.Position = 4;
  r.GroupSize = 38;
  r.FixedGrade = 3;
  return r;
}

// A JHS learner with one line per subject given, a full school heading, every
// disposition filled and two-line suggested remarks; no previous term.
inline ReportCardInput Card(const std::vector<std::string>& subjects = JHSSubjects(),
                            const std::string& level = "JHS") {
  ReportCardInput in;
  in.Settings = models::DefaultSettings();
  auto& school = in.Settings.School;
  school.Name = "Nana Agyeman Memorial School";
  school.GESLine = "GHANA EDUCATION SERVICE";
  school.Motto = "Knowledge is Light";
  school.Address = "P.O. Box 45, Asante Mampong";
  school.Phone = "024 555 0199";
  school.HeadteacherName = "Mr. Kwame Boateng";
  in.Term.Key = "2025-2026 Term 1";
  in.Term.AcademicYear = "2025/2026";
  in.Term.Label = "Term 1";
  in.Class.Name = level + " 2";
  in.Class.Level = level;
  in.Class.ClassTeacherName = "Mrs. Ama Owusu";
  auto& s = in.Summary;
  s.Student.ID = "STU-0007";
  s.Student.Name = "Kofi Mensah";
  // Copied from the class set above, as the term key below is copied from the term, so the summary
  // agrees with the card's own class and term. Both sources have to be filled in first.
  s.Student.Class = in.Class.Name;
  s.Student.Sex = "Male";
  s.Student.HouseSection = "Blue House";
  s.TermKey = in.Term.Key;
  double total = 0;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    // Class scores cycle through 28 to 32 by index, so with 40 for the exam the totals run 68, 69,
    // 70, 71, 72 and start again at the sixth subject.
    s.Subjects.push_back(Line(subjects[i], 28 + static_cast<double>(i % 5), 40));
    total += s.Subjects.back().Total;
  }
  s.TotalScore = total;
  // An empty subject list gives an average of 0 instead of dividing zero by zero.
  s.AverageScore = subjects.empty() ? 0 : total / static_cast<double>(subjects.size());
  // From here the grade, position, aggregate and raw score are constants. They do not follow the
  // subjects passed in, so a test that needs them to agree with its lines must set them itself.
  s.OverallGrade = "3";
  s.OverallRemark = "Good";
  s.Position = 5;
  s.ClassSize = 38;
  s.Aggregate = 14;
  s.CoreRawScore = 281.5;
  s.Meta.StudentID = s.Student.ID;
  s.Meta.DaysPresent = 58;
  s.Meta.TotalSchoolDays = 62;
  s.Meta.Conduct = "Respectful";
  s.Meta.Attitude = "Hardworking";
  s.Meta.Interest = "Football";
  in.SuggestedClassTeacherRemark =
      "A good result this term. Continue working hard to improve further. Kofi reads well and "
      "takes part in class discussions; he should revise his mathematics regularly at home.";
  in.SuggestedHeadteacherRemark =
      "A good result this term. With continued effort, even better results are within reach. "
      "It is important to note that the following subject(s) need stronger academic performance: French.";
  in.SuggestedPromotionStatus = "Promoted";
  return in;
}

// A file path of its own under the test's scratch folder.
inline std::string ScratchPath(const std::string& name) {
  // A static inside an inline function is one object for the whole program, so every source file
  // including this header draws from the same count. The process id keeps test programs that run
  // at the same time apart: process 4321 gets /tmp/layout_4321_1_doc.pdf first when the variable
  // is unset.
  static int counter = 0;
  const char* dir = std::getenv("RURO_TEST_TMP");
  return std::string(dir ? dir : "/tmp") + "/layout_" + std::to_string(test_platform::ProcessId()) + "_" +
         std::to_string(++counter) + "_" + name;
}

inline std::string WriteTemp(const std::string& bytes, const std::string& name = "doc.pdf") {
  const std::string path = ScratchPath(name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a tool is pointed at the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The standard output of a shell command; empty when it could not run.
inline std::string Run(const std::string& command) {
  return test_platform::RunCommand(command).out;
}

// The document's text as pdftotext -layout reads it; page 0 means every page.
inline std::string Text(const std::string& pdf, int page = 0) {
  const std::string path = WriteTemp(pdf);
  // Page 3 becomes "-f 3 -l 3 ", first and last page alike; page 0 leaves the range out and
  // pdftotext reads the whole document.
  const std::string range =
      page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
  return Run("pdftotext -layout " + range + "'" + path + "' -");
}

// Returns the rest of the line after "key:" from pdfinfo, or an empty string when the key is not
// listed. The key goes into the pattern as it is, so regex characters in it keep their special
// meaning.
inline std::string Info(const std::string& pdf, const std::string& key) {
  const std::string info = Run("pdfinfo '" + WriteTemp(pdf) + "'");
  std::smatch m;
  if (!std::regex_search(info, m, std::regex(key + ":\\s*([^\\n]*)"))) return "";
  return m[1];
}

// An absent page count reaches atoi as an empty string and comes back as 0, so a PDF that pdfinfo
// cannot read fails a page comparison instead of throwing.
inline int Pages(const std::string& pdf) {
  return std::atoi(Info(pdf, "Pages").c_str());
}

// Pictures drawn, as pdfimages -list counts them (transparency masks left out).
inline int ImageCount(const std::string& pdf) {
  const std::string list = Run("pdfimages -list '" + WriteTemp(pdf) + "'");
  // A row counts when its page and picture numbers are followed by the type "image"; a mask row
  // says "smask" there and does not match. The leading newline ties each match to the start of a
  // row.
  static const std::regex kImageRow(R"(\n\s*\d+\s+\d+\s+image\s)");
  return static_cast<int>(
      std::distance(std::sregex_iterator(list.begin(), list.end(), kImageRow), std::sregex_iterator()));
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;  // points from the page's top-left corner
};

// The words of one page with their boxes (pdftotext -bbox).
inline std::vector<Word> Words(const std::string& pdf, int page) {
  const std::string html = Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                               " '" + WriteTemp(pdf) + "' -");
  // Groups 1 to 4 are the box and group 5 the text, which is kept as the HTML spells it: an
  // ampersand in a word reads as &amp; here.
  static const std::regex kWord(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kWord); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

// Turns millimetres into the points that Word uses: 72 points and 25.4 mm to the inch, so 10 mm is
// about 28.35 points.
inline constexpr double kPointsPerMm = 72.0 / 25.4;

// Each needle appears in text, in the order given.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& needles) {
  std::size_t from = 0;
  for (const auto& needle : needles) {
    const auto at = text.find(needle, from);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << needle << "\" missing (or out of order) in:\n" << text;
    }
    // The next search starts after this match, so matches cannot overlap and a needle listed twice
    // has to appear twice.
    from = at + needle.size();
  }
  return ::testing::AssertionSuccess();
}

// The pattern may match anywhere in the text; anchor it in the pattern itself where the place
// matters.
inline ::testing::AssertionResult Matches(const std::string& text, const std::string& pattern) {
  if (std::regex_search(text, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "/" << pattern << "/ not found in:\n" << text;
}

}  // namespace ruro::pdf::testing
