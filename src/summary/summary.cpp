/*
 * Computes the class summary from raw score records in two passes. Build groups the records by
 * subject and by learner, takes mean, size and positions for each subject, and from these fills in
 * every learner's lines, totals and aggregate. Only then are all averages known, so a second pass
 * sets overall positions and grades. The groupings hold pointers and string views into the
 * caller's records, which must stay in place and unchanged during the call.
 */
#include "summary/summary.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "summary/steps.hpp"

namespace ruro::summary {

double round1(double x) {
  return std::round(x * 10) / 10;
}

std::int64_t rank(double v, std::span<const double> values) {
  std::int64_t higher = 0;
  for (double other : values) {
    if (other > v) ++higher;
  }
  return higher + 1;
}

// The keys of both the outer map and Positions are views into the records' own strings.
std::map<std::string_view, SubjectStats> perSubjectStats(const RecordsBySubject& bySubject) {
  std::map<std::string_view, SubjectStats> out;
  std::vector<double> totals;
  for (const auto& [subject, group] : bySubject) {
    // The buffer is reused between subjects, and totals[i] belongs to group[i]; sorting it would
    // break the pairing used below.
    totals.clear();
    double sum = 0;
    for (const auto* r : group) {
      totals.push_back(r->ClassScore + r->ExamScore);
      sum += totals.back();
    }
    SubjectStats& stats = out[subject];
    stats.GroupSize = static_cast<std::int64_t>(group.size());
    // A group exists only because a record was pushed into it, so the size is never zero here.
    stats.Mean = sum / static_cast<double>(group.size());
    stats.Positions.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      // With totals 80 and 60 for one learner and 70 for another, the positions are 1, 3 and 2,
      // and the first learner keeps 3. Both records still count in the mean and in GroupSize.
      stats.Positions.insert_or_assign(group[i]->StudentID, rank(totals[i], totals));
    }
  }
  return out;
}

// Also used for the overall grade, with the class as the group and the average as the total. The
// second return relies on every system that is not score-based being percentile-based.
grading::Graded gradeSubject(const grading::ActiveSystem& active, std::int64_t position,
                             std::int64_t groupSize, double total) {
  if (const auto* byScore = active.ScoreBased()) return byScore->Grade(total);
  return active.PercentileBased()->GradeByRank(position, groupSize);
}

std::int64_t fixedNumericGrade(std::span<const models::ScoreBand> fixedBands, double total) {
  const models::ScoreBand* band = grading::FindBand(fixedBands, total);
  if (band == nullptr) return 0;
  std::string_view text = band->Grade;
  // from_chars takes a minus but not a plus; a plus must still be followed by a digit.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "7a" gives 0, as do empty text and a number too large for
  // 64 bits.
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

// Smaller grades are better. Core 2 and 3 with others 5, 1 and 4 give 5 + 1 + 4 = 10. The other
// grades are copied because sorting must not disturb the caller's data.
std::int64_t sumBestAggregate(std::span<const std::int64_t> core, std::span<const std::int64_t> other) {
  std::int64_t sum = 0;
  for (auto g : core) sum += g;
  std::vector<std::int64_t> best(other.begin(), other.end());
  const auto take = std::min<std::size_t>(2, best.size());
  std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(take), best.end());
  for (std::size_t i = 0; i < take; ++i) sum += best[i];
  return sum;
}

std::vector<models::StudentSummary> Build(std::string_view termKey,
                                          std::span<const models::ScoreRecord> records,
                                          const StudentsByID& students, const MetaByID& meta,
                                          const models::Settings& settings) {
  const grading::ActiveSystem active = grading::Choose(settings);

  // Without a CoreSubjects setting the set stays empty, and every subject competes for the two
  // best places.
  std::unordered_set<std::string_view> core;
  if (settings.CoreSubjects) core.insert(settings.CoreSubjects->begin(), settings.CoreSubjects->end());
  std::unordered_map<std::string_view, std::size_t> order;
  if (settings.Subjects) {
    // A subject listed twice takes its later place.
    for (std::size_t i = 0; i < settings.Subjects->size(); ++i) order[(*settings.Subjects)[i]] = i;
  }

  RecordsBySubject bySubject;
  // std::string_view orders byte for byte (as unsigned char), which is the ID order wanted.
  std::map<std::string_view, std::vector<const models::ScoreRecord*>> byStudent;
  for (const auto& r : records) {
    bySubject[r.Subject].push_back(&r);
    byStudent[r.StudentID].push_back(&r);
  }
  const auto stats = perSubjectStats(bySubject);
  const auto classSize = static_cast<std::int64_t>(byStudent.size());

  // What each record's subject decides, looked up once per subject rather than per record.
  struct SubjectFacts {
    const SubjectStats* stats;
    std::size_t place;  // a subject missing from the list sorts with the first one
    bool core;
  };
  // Runs parallel to records: a record's index is recovered by subtracting records.data() from its
  // pointer, which works because the groups point into that same span.
  std::vector<SubjectFacts> facts(records.size());
  for (const auto& [subject, group] : bySubject) {
    const auto it = order.find(subject);
    const SubjectFacts f{&stats.at(subject), it == order.end() ? 0 : it->second, core.contains(subject)};
    for (const auto* r : group) facts[static_cast<std::size_t>(r - records.data())] = f;
  }
  const auto factsOf = [&](const models::ScoreRecord* r) -> const SubjectFacts& {
    return facts[static_cast<std::size_t>(r - records.data())];
  };

  std::vector<models::StudentSummary> out;
  out.reserve(byStudent.size());
  std::vector<std::int64_t> coreGrades, otherGrades;
  for (auto& [id, own] : byStudent) {
    // The sort is stable so that lines with an equal place, such as unlisted subjects and the
    // first listed one, keep their input order.
    std::stable_sort(own.begin(), own.end(),
                     [&](const auto* a, const auto* b) { return factsOf(a).place < factsOf(b).place; });

    models::StudentSummary s;
    s.Subjects.reserve(own.size());
    coreGrades.clear();
    otherGrades.clear();
    for (const auto* r : own) {
      const double total = r->ClassScore + r->ExamScore;
      const SubjectFacts& f = factsOf(r);
      const SubjectStats& subject = *f.stats;
      // The lookup cannot miss, as perSubjectStats stored a position for every learner in the
      // group. A learner with two records in a subject gets the same position on both lines.
      const std::int64_t position = subject.Positions.at(r->StudentID);
      grading::Graded graded = gradeSubject(active, position, subject.GroupSize, total);
      // Comes from the custom bands whichever grading system is active, so the aggregate does not
      // depend on that choice.
      const std::int64_t numeric = fixedNumericGrade(settings.FixedBands, total);
      if (f.core) {
        coreGrades.push_back(numeric);
        s.CoreRawScore += total;
      } else {
        otherGrades.push_back(numeric);
      }
      s.Subjects.push_back(models::SubjectResult{
          .Subject = r->Subject,
          .ClassScore = r->ClassScore,
          .ExamScore = r->ExamScore,
          .Total = total,
          .ClassAverage = round1(subject.Mean),
          .Grade = std::move(graded.Grade),
          .Remark = std::move(graded.Remark),
          .Position = position,
          .GroupSize = subject.GroupSize,
          .FixedGrade = numeric,
      });
      s.TotalScore += total;
    }
    // A total of 216.75 over three records gives 72.25, stored as 72.3.
    s.AverageScore = round1(s.TotalScore / static_cast<double>(own.size()));

    if (const auto it = students.find(std::string(id)); it != students.end()) s.Student = it->second;
    // Set after the copy, so the ID is there even when the learner was not found in students.
    s.Student.ID = id;
    if (const auto it = meta.find(std::string(id)); it != meta.end()) s.Meta = it->second;
    s.Aggregate = sumBestAggregate(coreGrades, otherGrades);
    s.TermKey = termKey;
    s.ClassSize = classSize;
    out.push_back(std::move(s));
  }

  // Positions compare the rounded averages, so averages that print alike rank alike.
  std::vector<double> averages;
  averages.reserve(out.size());
  for (const auto& s : out) averages.push_back(s.AverageScore);
  for (auto& s : out) {
    // Averages of 72.25 and 72.31 were both stored as 72.3, so those two learners share a
    // position.
    s.Position = rank(s.AverageScore, averages);
    grading::Graded overall = gradeSubject(active, s.Position, classSize, s.AverageScore);
    s.OverallGrade = std::move(overall.Grade);
    s.OverallRemark = std::move(overall.Remark);
  }
  return out;
}

}  // namespace ruro::summary
