// The results analysis of the whole school for the staff meeting: a landscape A4
// page (a second when the school has many classes) with the school's figures, a
// table of every class's learners, average, attendance and coverage, and two charts
// drawn as vector graphics: the class averages, and the school's average term by term.
// Pure; safe from any thread.
#pragma once

#include <string>

#include "analysis/analysis.hpp"
#include "error/error.hpp"
#include "models/models.hpp"

namespace ruro::pdf {

// Fails with "render analysis: <cause>".
Result<std::string> RenderSchoolAnalysis(const models::SchoolInfo& school, const analysis::SchoolAnalysis& a);

}  // namespace ruro::pdf
