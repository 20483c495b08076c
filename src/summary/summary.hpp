// A class summary is the ranked view of one class in one term: each learner's subject
// lines (totals, class averages, subject positions, grades), total, average, overall
// position and grade, and the best-subjects aggregate. It is computed from records the
// caller has loaded and is never stored.
// Pure: never touches the database or files and cannot fail; safe to call from any
// thread, concurrently.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/models.hpp"

namespace ruro::summary {

using StudentsByID = std::unordered_map<std::string, models::Student>;
using MetaByID = std::unordered_map<std::string, models::StudentTermMeta>;

// The results of one class in one term: one StudentSummary per distinct learner ID
// among records (all of one class and term, any order), ordered by ID byte for byte.
// settings.Subjects fixes the order of each learner's lines (a subject not listed sorts
// with the first one) and settings.CoreSubjects names the aggregate's core subjects.
// A learner missing from students gets an empty Student with only its ID; one missing
// from meta an all-empty Meta. PreviousTerm is left absent. No records, no summaries.
std::vector<models::StudentSummary> Build(std::string_view termKey,
                                          std::span<const models::ScoreRecord> records,
                                          const StudentsByID& students, const MetaByID& meta,
                                          const models::Settings& settings);

// x rounded to one decimal place, halves away from zero: 72.25 -> 72.3, 72.24 -> 72.2.
double round1(double x);

// The position of v among values: 1 plus the number of values strictly greater, so
// equal values share a position and the next is skipped (90, 85, 85, 70 -> 1, 2, 2, 4).
// values may include v itself; their order does not matter.
std::int64_t rank(double v, std::span<const double> values);

}  // namespace ruro::summary
