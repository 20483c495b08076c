/*
 * Works out the results of a class for the current term and picks single learners' report cards
 * out of them. classSummaryWithHistory runs buildClassSummary for the current term and, if there
 * is an earlier one, for that term too, then copies the earlier figures onto each learner found in
 * both. The class list and the report card both start from that one result, so they show the same
 * figures. An error from a store read ends the call and is passed up.
 */
#include <fmt/format.h>

#include <unordered_set>

#include "app/app.hpp"
#include "base/gofmt.hpp"
#include "summary/remarks.hpp"
#include "summary/summary.hpp"

namespace ruro::app {

// The learners looked up are those named in the score records, not those on the class roster, so a
// learner without a record is not asked for.
Result<std::vector<models::StudentSummary>> App::buildClassSummary(const std::string& class_name,
                                                                   const std::string& term_key,
                                                                   const models::Settings& settings) {
  auto records = db_->ListScoresForResults(class_name, term_key);
  if (!records) return Fail(records.error());

  std::vector<std::string> ids;
  // The set holds views of the IDs inside records, which must stay unchanged while it is in use.
  // Eight records of one learner give one ID, kept in order of first appearance.
  std::unordered_set<std::string_view> seen;
  for (const auto& r : *records) {
    if (seen.insert(r.StudentID).second) ids.push_back(r.StudentID);
  }
  auto students = db_->GetStudentsByIDs(ids);
  if (!students) return Fail(students.error());
  auto meta = db_->GetStudentTermMetaByIDs(ids, term_key);
  if (!meta) return Fail(meta.error());

  const models::LevelSubjects level = settings.SubjectsForLevel(ClassRecord(settings, class_name).Level);
  // The caller uses the same settings again for the previous term, so the level's subject lists go
  // into a copy.
  models::Settings working = settings;
  working.Subjects = level.Subjects;
  working.CoreSubjects = level.CoreSubjects;
  return summary::Build(term_key, *records, *students, *meta, working);
}

Result<App::ClassResults> App::classSummaryWithHistory(const std::string& class_name) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto current = buildClassSummary(class_name, term->Key, *settings);
  if (!current) return Fail(current.error());

  auto previous_term = db_->PreviousTerm(term->Key);
  if (!previous_term) return Fail(previous_term.error());
  std::vector<models::StudentSummary> previous_summaries;
  if (*previous_term) {
    auto previous = buildClassSummary(class_name, (*previous_term)->Key, *settings);
    if (!previous) return Fail(previous.error());
    // Keys and pointers refer to elements of *previous, so that vector is moved out only after the
    // loop has finished with them.
    std::unordered_map<std::string_view, const models::StudentSummary*> by_id;
    for (const auto& s : *previous) by_id.emplace(s.Student.ID, &s);
    for (auto& s : *current) {
      const auto it = by_id.find(s.Student.ID);
      // A learner with no summary last term keeps PreviousTerm as summary::Build left it.
      if (it == by_id.end()) continue;
      const models::StudentSummary& p = *it->second;
      s.PreviousTerm =
          models::PreviousTermSnapshot{p.TermKey, p.TotalScore, p.AverageScore, p.Position, p.Aggregate};
    }
    previous_summaries = std::move(*previous);
  }
  return ClassResults{std::move(*current), std::move(*term), std::move(*settings), std::move(*previous_term),
                      std::move(previous_summaries)};
}

Result<std::vector<models::StudentSummary>> App::GetClassSummary(std::string class_name) {
  auto results = classSummaryWithHistory(class_name);
  if (!results) return Fail(results.error());
  return std::move(results->summaries);
}

Result<App::LearnerCard> App::learnerCard(const std::string& student_id) {
  auto student = db_->GetStudent(student_id);
  if (!student) return Fail(student.error());
  // A store error and an unknown ID are separate cases: the first is an error Result, the second a
  // good Result holding no student.
  if (!*student) return Fail(fmt::format("no such student {}", Quote(student_id)));
  auto results = classSummaryWithHistory((*student)->Class);
  if (!results) return Fail(results.error());

  for (auto& s : results->summaries) {
    if (s.Student.ID != student_id) continue;
    ReportCardData card;
    card.Term = results->term;
    card.Class = ClassRecord(results->settings, (*student)->Class);
    card.SuggestedClassTeacherRemark = summary::SuggestClassTeacherRemark(s);
    card.SuggestedHeadteacherRemark = summary::SuggestHeadteacherRemark(s);
    card.SuggestedPromotionStatus =
        summary::SuggestPromotionStatus(s, results->term.Label, results->settings.PromotionMinAverage);
    // The suggestions above read s, so it is moved into the card last.
    card.Summary = std::move(s);
    return LearnerCard{std::move(card), std::move(results->settings)};
  }
  return Fail(fmt::format("{} has no scores recorded for {} yet", (*student)->Name, results->term.Key));
}

Result<ReportCardData> App::GetReportCard(std::string student_id) {
  auto learner = learnerCard(student_id);
  if (!learner) return Fail(learner.error());
  return std::move(learner->card);
}

}  // namespace ruro::app
