// Suggestions for one learner's card: a class teacher's remark, a headteacher's remark
// and a promotion status, proposed from the learner's computed results. They fill what
// the school has not typed and are never stored.
// Pure functions of their arguments: no database, no files; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "models/models.hpp"

namespace ruro::summary {

// The remark for the learner's mean numeric grade, in six levels from "An excellent
// result this term..." to "...a serious concern...". No subject lines: the lowest level.
std::string SuggestClassTeacherRemark(const models::StudentSummary& summary);

// The headteacher's remark for the same level, followed by the subjects with a numeric
// grade of 7 or more, in line order, when there are any.
std::string SuggestHeadteacherRemark(const models::StudentSummary& summary);

// "Promoted" when AverageScore >= minAverage, else "Repeated"; empty text outside the
// promotion term or for a learner with no subject lines. Never "Conditional Promotion".
std::string SuggestPromotionStatus(const models::StudentSummary& summary, std::string_view termLabel,
                                   double minAverage);

// True when termLabel, lower-cased, contains "term 3" ("Term 3", "First term 3rd week").
bool isPromotionTerm(std::string_view termLabel);

}  // namespace ruro::summary
