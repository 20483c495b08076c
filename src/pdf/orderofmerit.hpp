// The order of merit: one landscape A4 table of a class's learners by overall
// position, with each learner's total per subject, the overall total and the
// position as an ordinal (1st, 2nd, ...).
// Pure; safe from any thread. The caller's list is not reordered.
#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"
#include "models/models.hpp"

namespace ruro::pdf {

// Fails with "render order of merit: <cause>".
Result<std::string> RenderOrderOfMerit(const models::SchoolInfo& school, const models::Term& term,
                                       const std::string& class_name,
                                       const std::vector<std::string>& subjects,
                                       const std::vector<models::StudentSummary>& summaries);

// 1 → "1st", 2 → "2nd", 11 → "11th", 21 → "21st", 112 → "112th".
std::string ordinal(std::int64_t n);

}  // namespace ruro::pdf
