// The terminal report card: one portrait A4 page per learner with the school's
// heading, the learner's details, the subject table, totals, attendance and
// disposition, the aggregate (JHS), the comparison with the previous term,
// remarks, signatures, the legend of the grading system and a footer.
// Pure apart from reading the picture files the input names; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"
#include "models/models.hpp"

namespace ruro::pdf {

struct ReportCardInput {
  models::Settings Settings;
  models::Term Term;
  models::ClassInfo Class;
  models::StudentSummary Summary;
  std::string SuggestedClassTeacherRemark;
  std::string SuggestedHeadteacherRemark;
  std::string SuggestedPromotionStatus;
};

// Drawn sizes in mm of the card's pictures: the school's logo and the learner's photo in
// the heading, and each signature or the school's stamp in its place.
inline constexpr double kCardPictureSize = 20;
inline constexpr double kCardSignatureWidth = 40, kCardSignatureHeight = 22;

// One card as a finished PDF; fails with "render report card: <cause>".
Result<std::string> RenderReportCard(const ReportCardInput& input);
// One card per input, in order, in one PDF; fails with "render report cards: <cause>".
Result<std::string> RenderReportCards(const std::vector<ReportCardInput>& inputs);

// 45 → "45", 45.5 → "45.5", 67.25 → "67.2" (one decimal, halves to even).
std::string fmtNum(double value);

}  // namespace ruro::pdf
