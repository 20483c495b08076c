/*
 * Turns class summaries already computed elsewhere into the counts, averages and rankings that an
 * analysis shows, without recomputing a card's marks. AnalyseClass picks the grading system once,
 * then passes the same summaries through the helpers for subjects, score bands, attendance and
 * movers. The small accumulators Mean, Attendance and GradeTally are filled line by line and read
 * at the end, so that empty groups come out as null or zero instead of a division by zero.
 * SummariseClass and SummariseTerm reduce one class or one term to a row, and SummariseSchool puts
 * such rows beside figures taken over the learners themselves.
 */
#include "analysis/analysis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/gofmt.hpp"
#include "grading/grading.hpp"
#include "summary/summary.hpp"

namespace ruro::analysis {
namespace {

using models::StudentSummary;

constexpr const char* kNoGrade = "No grade";
// Applied to risers and fallers separately, so a class can show up to ten movers.
constexpr std::size_t kMostMovers = 5;

// A mean rounded as the cards round averages; absent over nothing.
struct Mean {
  double sum = 0;
  std::int64_t count = 0;
  void Add(double v) {
    sum += v;
    ++count;
  }
  // The null lets callers tell "nobody to average" from a real average of 0; the sum is kept
  // unrounded until here so that rounding happens once.
  std::optional<double> Rounded() const {
    if (count == 0) return std::nullopt;
    return summary::round1(sum / static_cast<double>(count));
  }
};

// Days present over days open, of the learners whose school days are recorded.
struct Attendance {
  std::int64_t recorded = 0;
  std::int64_t present = 0;
  std::int64_t open = 0;
  void Add(const models::StudentTermMeta& m) {
    // Skipping learners without school days also protects Rate: once recorded is above 0, open is
    // above 0 too.
    if (m.TotalSchoolDays <= 0) return;
    ++recorded;
    present += m.DaysPresent;
    open += m.TotalSchoolDays;
  }
  // The rate pools days instead of averaging the learners' own rates, so longer records weigh
  // more: 50 of 50 days and 0 of 100 days give 50 of 150, or 33.3, not 50.
  std::optional<double> Rate() const {
    if (recorded == 0) return std::nullopt;
    return summary::round1(100.0 * static_cast<double>(present) / static_cast<double>(open));
  }
};

// No learners gives 0 here, not null, so a caller that must show "none" has to test for emptiness
// first, as AnalyseClass does for the previous term.
double classAverage(std::span<const StudentSummary> summaries) {
  Mean mean;
  for (const auto& s : summaries) mean.Add(s.AverageScore);
  return mean.Rounded().value_or(0);
}

Attendance attendanceOf(std::span<const StudentSummary> summaries) {
  Attendance a;
  for (const auto& s : summaries) a.Add(s.Meta);
  return a;
}

// Every grade the active system gives, best first: the bands' grades by falling
// MinScore, or the stanines from 1 up.
std::vector<std::string> gradeLabels(const models::Settings& settings, const grading::ActiveSystem& active) {
  std::vector<std::string> labels;
  if (active.PercentileBased() != nullptr) {
    std::vector<std::int64_t> stanines;
    stanines.reserve(settings.StanineBands.size());
    for (const auto& b : settings.StanineBands) stanines.push_back(b.Grade);
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::ranges::sort(stanines);
    const auto [first, last] = std::ranges::unique(stanines);
    stanines.erase(first, last);
    for (auto g : stanines) labels.push_back(std::to_string(g));
    return labels;
  }
  // A system that is neither percentile based nor NaCCA takes its labels from the fixed bands.
  const auto& bands = active.Name() == models::kNaCCA ? settings.NaCCABands : settings.FixedBands;
  std::vector<const models::ScoreBand*> best_first;
  best_first.reserve(bands.size());
  for (const auto& b : bands) best_first.push_back(&b);
  // The sort is stable, so bands with the same MinScore stay in settings order; a grade text used
  // by several bands is then listed once, at its highest band.
  std::ranges::stable_sort(best_first, std::greater{}, [](const auto* b) { return b->MinScore; });
  for (const auto* b : best_first) {
    // A band without a grade text grades nobody visibly: its learners count as "No grade".
    if (!b->Grade.empty() && std::ranges::find(labels, b->Grade) == labels.end()) labels.push_back(b->Grade);
  }
  return labels;
}

// Grade counts in label order, then "No grade" when some learner has a grade not listed.
class GradeTally {
 public:
  // The tally keeps a reference to labels, and index_ holds views into its strings, so the vector
  // must outlive the tally and stay unchanged. counts_ has one slot more than there are labels,
  // for grades not listed.
  explicit GradeTally(const std::vector<std::string>& labels) : labels_(labels), counts_(labels.size() + 1) {
    for (std::size_t i = 0; i < labels.size(); ++i) index_.emplace(labels[i], i);
  }
  void Add(const std::string& grade) {
    const auto it = index_.find(grade);
    // An empty grade is never among the labels, so it lands in the extra last slot together with
    // unknown ones.
    ++counts_[it == index_.end() ? labels_.size() : it->second];
  }
  std::vector<Count> Counts() const {
    std::vector<Count> out;
    for (std::size_t i = 0; i < labels_.size(); ++i) out.push_back({labels_[i], counts_[i]});
    if (counts_.back() > 0) out.push_back({kNoGrade, counts_.back()});
    return out;
  }

 private:
  const std::vector<std::string>& labels_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::int64_t> counts_;
};

// What the lines of one subject add up to.
struct SubjectTally {
  // Lets try_emplace build a tally in place from the labels alone; the labels are passed on by
  // reference to the GradeTally.
  explicit SubjectTally(const std::vector<std::string>& labels) : grades(labels) {}
  std::int64_t learners = 0;
  double average = 0;  // every line of a subject carries the same class average
  double highest = 0;
  double lowest = 0;
  GradeTally grades;
  Mean girls;
  Mean boys;
};

// Works in three passes: tally this term's lines by subject, look up last term's averages, then
// fix the display order and write one row per subject, including listed subjects without marks.
std::vector<SubjectFigures> subjectFigures(const models::Settings& settings, const models::ClassInfo& cls,
                                           const grading::ActiveSystem& active,
                                           std::span<const StudentSummary> current,
                                           std::span<const StudentSummary> previous) {
  const std::vector<std::string> labels = gradeLabels(settings, active);
  std::map<std::string, SubjectTally> tallies;
  for (const auto& s : current) {
    for (const auto& line : s.Subjects) {
      SubjectTally& t = tallies.try_emplace(line.Subject, labels).first->second;
      // The first line sets both extremes, since comparing with the initial 0 would make 0 the
      // lowest total: 62 then 48 gives highest 62 and lowest 48. This must run before learners is
      // incremented.
      t.highest = t.learners == 0 ? line.Total : std::max(t.highest, line.Total);
      t.lowest = t.learners == 0 ? line.Total : std::min(t.lowest, line.Total);
      ++t.learners;
      t.average = line.ClassAverage;
      t.grades.Add(line.Grade);
      // A learner whose Sex is neither "F" nor "M" still counts in the subject's learners, range
      // and grades, but in neither of these means.
      if (s.Student.Sex == "F") t.girls.Add(line.Total);
      if (s.Student.Sex == "M") t.boys.Add(line.Total);
    }
  }
  // The keys are views into the strings of previous, which last for the whole call.
  std::unordered_map<std::string_view, double> before;
  for (const auto& s : previous) {
    for (const auto& line : s.Subjects) before.insert_or_assign(line.Subject, line.ClassAverage);
  }

  const models::LevelSubjects level = settings.SubjectsForLevel(cls.Level);
  const std::vector<std::string> listed = level.Subjects.value_or(std::vector<std::string>{});
  const std::vector<std::string> core = level.CoreSubjects.value_or(std::vector<std::string>{});
  std::vector<std::string> order;
  // The views point into listed, which no longer changes, and not into order, whose strings may
  // move as it grows.
  std::unordered_set<std::string_view> placed;
  for (const auto& name : listed) {
    if (placed.insert(name).second) order.push_back(name);
  }
  // tallies is an ordered map, so the subjects outside the level's list follow by name.
  for (const auto& [name, tally] : tallies) {
    if (!placed.contains(name)) order.push_back(name);
  }

  std::vector<SubjectFigures> out;
  // Serves listed subjects without marks, giving zero figures, null means and a zero count for
  // each grade label.
  const SubjectTally none(labels);
  for (const auto& name : order) {
    const auto it = tallies.find(name);
    const SubjectTally& t = it == tallies.end() ? none : it->second;
    SubjectFigures f;
    f.Subject = name;
    f.Core = std::ranges::find(core, name) != core.end();
    f.Learners = t.learners;
    f.Average = t.average;
    f.Highest = t.highest;
    f.Lowest = t.lowest;
    f.Grades = t.grades.Counts();
    f.GirlsAverage = t.girls.Rounded();
    f.BoysAverage = t.boys.Rounded();
    // Looked up apart from this term's tally, so a listed subject with no marks now can still show
    // last term's average.
    if (const auto b = before.find(name); b != before.end()) f.PreviousAverage = b->second;
    out.push_back(std::move(f));
  }
  return out;
}

// Bands of ten marks from 0 up to the greatest total a learner can reach, the last one closed.
std::vector<Count> averageBands(const models::Settings& settings, std::span<const StudentSummary> current) {
  // At least 100 means there are at least ten bands, so the clamp below has a valid range. A
  // greatest total of 105 gives eleven bands, the last labelled 100–105.
  const double top = std::max(100.0, settings.ClassScoreMax + settings.ExamScoreMax);
  const auto bands = static_cast<std::int64_t>(std::ceil(top / 10));
  std::vector<Count> out;
  for (std::int64_t i = 0; i < bands; ++i) {
    out.push_back({i + 1 == bands ? fmt::format("{}–{}", i * 10, FormatReal(top))
                                  : fmt::format("{}–{}.9", i * 10, i * 10 + 9),
                   0});
  }
  for (const auto& s : current) {
    const auto band = static_cast<std::int64_t>(std::floor(s.AverageScore / 10));
    // The clamp puts the top mark in the closed last band: with a top of 100, an average of 100
    // gives band 10, which becomes 9, the 90–100 band.
    ++out[static_cast<std::size_t>(std::clamp<std::int64_t>(band, 0, bands - 1))].Learners;
  }
  return out;
}

// Aggregates of six subjects graded 1 to 9 start at 6; a lower one comes from totals no band grades.
std::vector<Count> aggregateBands(const models::ClassInfo& cls, std::span<const StudentSummary> current) {
  if (cls.Level != "JHS" || current.empty()) return {};
  std::int64_t largest = 0;
  bool below = false;
  for (const auto& s : current) {
    largest = std::max(largest, s.Aggregate);
    below = below || s.Aggregate < 6;
  }
  std::vector<Count> out;
  if (below) out.push_back({"Below 6", 0});
  // Index of the 6–10 band: 1 when "Below 6" stands in front of it, otherwise 0.
  const std::size_t first = out.size();
  for (std::int64_t low = 6; low <= largest; low += 5) out.push_back({fmt::format("{}–{}", low, low + 4), 0});
  for (const auto& s : current) {
    // An aggregate of 17 gives (17 - 6) / 5 = 2, the third regular band, 16–20. The loop above
    // went on to the largest aggregate, so that band exists.
    ++out[s.Aggregate < 6 ? 0 : first + static_cast<std::size_t>((s.Aggregate - 6) / 5)].Learners;
  }
  return out;
}

// Learners by their own attendance rate, compared in whole days so 50% exactly is never a rounding away.
std::vector<Count> attendanceBands(std::span<const StudentSummary> current) {
  std::vector<Count> out{{"Below 50%", 0}, {"50–74%", 0}, {"75–89%", 0}, {"90–100%", 0}};
  for (const auto& s : current) {
    const std::int64_t open = s.Meta.TotalSchoolDays;
    if (open <= 0) continue;
    const std::int64_t present = 100 * s.Meta.DaysPresent;
    // Both sides are multiplied out to avoid division. For 53 days of 59, 5300 is below 90 * 59 =
    // 5310, so the learner stays in 75–89% although the rate is about 89.8%.
    const std::size_t band = present < 50 * open ? 0 : present < 75 * open ? 1 : present < 90 * open ? 2 : 3;
    ++out[band].Learners;
  }
  return out;
}

// The most changed learners in order, at most five. further(a, b) tells whether a
// moved further than b; equal changes go by places moved the same way, then by ID.
template <class Keep, class Further>
std::vector<Mover> mostMoved(const std::vector<Mover>& all, Keep keep, Further further) {
  std::vector<Mover> out;
  std::ranges::copy_if(all, std::back_inserter(out), keep);
  std::ranges::sort(out, [&](const Mover& a, const Mover& b) {
    // The changes were rounded to one place when the movers were built, which removes subtraction
    // noise, so this exact comparison recognises ties.
    if (a.AverageChange != b.AverageChange) return further(a.AverageChange, b.AverageChange);
    if (a.PositionChange != b.PositionChange) return further(a.PositionChange, b.PositionChange);
    return a.StudentID < b.StudentID;
  });
  // Cut only after the full sort, so a tie for the last place is settled by the same rules and not
  // by input order.
  if (out.size() > kMostMovers) out.resize(kMostMovers);
  return out;
}

}  // namespace

ClassAnalysis AnalyseClass(const models::Settings& settings, const models::ClassInfo& cls,
                           const models::Term& term, const std::optional<models::Term>& previous_term,
                           std::span<const StudentSummary> current,
                           std::span<const StudentSummary> previous) {
  const grading::ActiveSystem active = grading::Choose(settings);
  ClassAnalysis a;
  a.Class = cls.Name;
  a.Level = cls.Level;
  a.Term = term;
  a.PreviousTerm = previous_term;
  a.GradingSystem = active.Name();
  a.Learners = static_cast<std::int64_t>(current.size());
  a.Average = classAverage(current);
  // Left null when there are no earlier summaries, because classAverage would report 0.
  if (!previous.empty()) a.PreviousAverage = classAverage(previous);

  Mean girls, boys;
  for (const auto& s : current) {
    if (s.Student.Sex == "F") girls.Add(s.AverageScore);
    if (s.Student.Sex == "M") boys.Add(s.AverageScore);
  }
  // Learners with another or no recorded sex are in neither count, so Girls and Boys together may
  // be fewer than Learners.
  a.Girls = girls.count;
  a.Boys = boys.count;
  a.GirlsAverage = girls.Rounded();
  a.BoysAverage = boys.Rounded();

  a.Subjects = subjectFigures(settings, cls, active, current, previous);
  a.Averages = averageBands(settings, current);
  a.Aggregates = aggregateBands(cls, current);

  const Attendance attendance = attendanceOf(current);
  a.AttendanceRecorded = attendance.recorded;
  a.AttendanceRate = attendance.Rate();
  a.AttendanceBands = attendanceBands(current);

  std::vector<Mover> movers;
  for (const auto& s : current) {
    if (!s.PreviousTerm) {
      // Without a term before, nobody is new: there is nothing to be new against.
      if (previous_term) ++a.NewLearners;
      continue;
    }
    const models::PreviousTermSnapshot& p = *s.PreviousTerm;
    // The subtraction for positions is reversed because a smaller position is better: moving from
    // 8th to 3rd gives +5, so a positive value means improvement in both changes.
    movers.push_back({.StudentID = s.Student.ID,
                      .Name = s.Student.Name,
                      .Average = s.AverageScore,
                      .PreviousAverage = p.AverageScore,
                      .AverageChange = summary::round1(s.AverageScore - p.AverageScore),
                      .Position = s.Position,
                      .PreviousPosition = p.Position,
                      .PositionChange = p.Position - s.Position});
  }
  // The filters are strict, so a learner whose rounded change is 0 appears in neither list. The
  // comparator matches the direction: greater puts the largest rise first, less the deepest fall.
  a.Risers = mostMoved(
      movers, [](const Mover& m) { return m.AverageChange > 0; }, std::greater{});
  a.Fallers = mostMoved(
      movers, [](const Mover& m) { return m.AverageChange < 0; }, std::less{});
  return a;
}

ClassFigures SummariseClass(const models::Settings& settings, const models::ClassInfo& cls,
                            std::span<const StudentSummary> current) {
  ClassFigures f;
  f.Class = cls.Name;
  f.Level = cls.Level;
  f.Learners = static_cast<std::int64_t>(current.size());
  f.Average = classAverage(current);
  f.AttendanceRate = attendanceOf(current).Rate();

  const std::vector<std::string> listed =
      settings.SubjectsForLevel(cls.Level).Subjects.value_or(std::vector<std::string>{});
  for (const auto& s : current) {
    // Only the presence of a line for each listed subject matters, not its total, and extra
    // subjects make no difference. If the level lists no subjects, all_of is true and every
    // learner counts as covered.
    const bool covered = std::ranges::all_of(listed, [&](const std::string& subject) {
      return std::ranges::any_of(s.Subjects, [&](const auto& line) { return line.Subject == subject; });
    });
    if (covered) ++f.FullyCovered;
  }
  // Without learners the share keeps its default of 0 instead of dividing by zero; 7 covered of 9
  // gives 77.8.
  if (f.Learners > 0) {
    f.CoveredShare =
        summary::round1(100.0 * static_cast<double>(f.FullyCovered) / static_cast<double>(f.Learners));
  }
  return f;
}

TermAverage SummariseTerm(const models::Term& term, std::span<const StudentSummary> summaries) {
  // The values are matched to TermAverage's fields by position, so their order must follow the
  // declaration.
  return {term.Key, term.AcademicYear, term.Label, static_cast<std::int64_t>(summaries.size()),
          classAverage(summaries)};
}

// The average is taken over learners, not over the class rows, so big classes weigh more: 40
// learners averaging 60 and 10 averaging 80 give 64, not 70. The class and term rows are moved in
// as given, and their order is the caller's responsibility.
SchoolAnalysis SummariseSchool(const models::Term& term, std::span<const StudentSummary> summaries,
                               std::vector<ClassFigures> classes, std::vector<TermAverage> terms) {
  return {term,
          static_cast<std::int64_t>(summaries.size()),
          classAverage(summaries),
          attendanceOf(summaries).Rate(),
          std::move(classes),
          std::move(terms)};
}

}  // namespace ruro::analysis
