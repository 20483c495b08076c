/*
 * Turns a learner's computed results into suggested wording for the card. The numeric grades of
 * the subject lines are averaged into a level, and the level picks one entry of kBands, which
 * holds both remarks so that the two teachers' texts agree in tone. The promotion status takes
 * another path: it looks at the term label and the average score, not at the grades.
 */
#include "summary/remarks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ruro::summary {
namespace {

// Both pointers refer to string literals, which live as long as the program; the public functions
// copy them into a std::string.
struct RemarkBand {
  const char* classTeacher;
  const char* headteacher;
};

// Ordered from best to worst. bandFor picks entries by fixed index, so adding or moving one means
// changing its thresholds too.
constexpr std::array<RemarkBand, 6> kBands{{
    {"An excellent result this term. Keep up the outstanding work!",
     "An excellent result. Keep up the outstanding work and continue to aim high."},
    {"A very good performance this term. Keep pushing for excellence.",
     "A very good result this term. Consistent effort is paying off."},
    {"A good result this term. Continue working hard to improve further.",
     "A good result this term. With continued effort, even better results are within reach."},
    {"A fair performance this term. More effort is needed to improve.",
     "A fair result this term. Extra effort is needed to reach full potential."},
    {"Performance this term needs improvement. Extra effort and support are needed.",
     "This term's result shows room for significant improvement."},
    {"This term's performance is a serious concern. Please give this student extra attention and support.",
     "This term's result is a serious concern and needs urgent attention."},
}};

// The mean numeric grade, rounded half up in whole numbers; 12 (the worst band) for a
// learner with no lines.
std::int64_t performanceLevel(const models::StudentSummary& s) {
  const auto n = static_cast<std::int64_t>(s.Subjects.size());
  if (n == 0) return 12;
  std::int64_t sum = 0;
  for (const auto& line : s.Subjects) sum += line.FixedGrade;
  // Adding n / 2 before the whole-number division does the rounding: grades 4 and 5 give (9 + 1) /
  // 2 = 5, and grades 1, 2 and 2 give (5 + 1) / 3 = 2.
  return (sum + n / 2) / n;
}

// Low levels are good. Levels 3 and 4 share a band, as do 5 and 6, and 7 and 8; from 9 upwards the
// last band applies, which is also where the 12 for a learner without lines ends up.
const RemarkBand& bandFor(const models::StudentSummary& s) {
  const std::int64_t level = performanceLevel(s);
  if (level <= 1) return kBands[0];
  if (level == 2) return kBands[1];
  if (level <= 4) return kBands[2];
  if (level <= 6) return kBands[3];
  if (level <= 8) return kBands[4];
  return kBands[5];
}

}  // namespace

std::string SuggestClassTeacherRemark(const models::StudentSummary& summary) {
  return bandFor(summary).classTeacher;
}

std::string SuggestHeadteacherRemark(const models::StudentSummary& summary) {
  std::string remark = bandFor(summary).headteacher;
  std::string weak;
  // A separate flag rather than a test for empty text, so that a weak subject with an empty name
  // still counts.
  bool any = false;
  for (const auto& line : summary.Subjects) {
    if (line.FixedGrade < 7) continue;
    if (any) weak += ", ";
    weak += line.Subject;
    any = true;
  }
  if (!any) return remark;
  remark += " It is important to note that the following subject(s) need stronger academic performance: ";
  remark += weak;
  remark += '.';
  return remark;
}

// The average from Build is already rounded to one decimal, and that rounded figure is compared:
// 49.96 has become 50.0 and meets a minimum of 50.
std::string SuggestPromotionStatus(const models::StudentSummary& summary, std::string_view termLabel,
                                   double minAverage) {
  if (!isPromotionTerm(termLabel) || summary.Subjects.empty()) return "";
  return summary.AverageScore >= minAverage ? "Promoted" : "Repeated";
}

bool isPromotionTerm(std::string_view termLabel) {
  // ASCII folding is enough: no other character lower-cases into "term 3".
  std::string lower(termLabel);
  // Taking unsigned char keeps the bytes of non-ASCII characters above 'Z', so they pass through
  // unchanged.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower.find("term 3") != std::string::npos;
}

}  // namespace ruro::summary
