// The steps of summary::Build, kept apart so each can be checked on its own. Callers
// outside the summary package use Build. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grading/grading.hpp"
#include "models/models.hpp"

namespace ruro::summary {

// Records grouped by Subject, each group in input order. Keys and pointers refer into
// the caller's records, which must outlive the map.
using RecordsBySubject = std::map<std::string_view, std::vector<const models::ScoreRecord*>>;

struct SubjectStats {
  double Mean = 0;  // unrounded mean of the group's totals
  std::int64_t GroupSize = 0;
  // Each learner's position in the subject by total; a learner with two records in
  // one subject keeps the later one's position.
  std::unordered_map<std::string_view, std::int64_t> Positions;
};

// Mean total, group size and positions of every subject group.
std::map<std::string_view, SubjectStats> perSubjectStats(const RecordsBySubject& bySubject);

// Under a score-based system, the grade of total; under the stanine system, the grade
// of position within groupSize.
grading::Graded gradeSubject(const grading::ActiveSystem& active, std::int64_t position,
                             std::int64_t groupSize, double total);

// The Grade of the custom band for total (grading::FindBand) read as a signed decimal
// integer ("7", "+7", "-2"); 0 when no band applies or its grade is not such an integer.
std::int64_t fixedNumericGrade(std::span<const models::ScoreBand> fixedBands, double total);

// Sum of every core grade plus the two smallest other grades (all of them when fewer).
std::int64_t sumBestAggregate(std::span<const std::int64_t> core, std::span<const std::int64_t> other);

}  // namespace ruro::summary
