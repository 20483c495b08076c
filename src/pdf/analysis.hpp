// The results analysis of a class for the staff meeting: one or two landscape A4
// pages with the class's figures, a table of every subject's figures and grade
// counts, and charts drawn as vector graphics (subject averages beside last term's,
// the grade spread per subject, learners by overall average, aggregate and
// attendance, and the learners who rose or fell most since last term).
// Pure; safe from any thread.
#pragma once

#include <string>

#include "analysis/analysis.hpp"
#include "error/error.hpp"
#include "models/models.hpp"

namespace ruro::pdf {

// Fails with "render analysis: <cause>".
Result<std::string> RenderClassAnalysis(const models::SchoolInfo& school, const analysis::ClassAnalysis& a);

}  // namespace ruro::pdf
