/*
 * Works out which learners move up, repeat or complete school, carries that out, and records the
 * promotion statuses their report cards suggest. PreviewPromotion turns the class mappings into
 * one row per learner with the action that follows from the recorded status, and writes nothing.
 * CommitPromotion and RecordSuggestedStatuses each run it again and work from its rows, not from
 * what a page showed earlier. The commit then applies the overrides, makes a backup, and hands all
 * the moves to the store in one call. A learner recorded as having left or completed school is
 * passed over throughout.
 */
#include "promotion/promotion.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "base/gofmt.hpp"
#include "summary/remarks.hpp"

namespace ruro::app {

namespace {

// The term of that key among the terms on file, if any.
Result<std::optional<models::Term>> TermOfKey(store::DB& db, const std::string& key) {
  // An error means the terms could not be read; an empty optional means they were read and none
  // has this key.
  auto terms = db.ListTerms();
  if (!terms) return Fail(terms.error());
  const auto it =
      std::find_if(terms->begin(), terms->end(), [&](const models::Term& t) { return t.Key == key; });
  if (it == terms->end()) return std::nullopt;
  return *it;
}

// "Left the school on 2026-03-02" or "Completed basic school on 2026-07-24".
std::string DepartureReason(const store::Departure& d) {
  // Any kind other than "completed" is worded as having left.
  return fmt::format("{} on {}", d.Kind == "completed" ? "Completed basic school" : "Left the school",
                     d.Date);
}

// A mapping the preview takes: one with a target class, or one that completes school.
bool Taken(const PromotionMapping& m) {
  // A mapping with neither is ignored by the preview, so its class adds no rows and its learners
  // stay where they are.
  return m.Completes || !m.TargetClass.empty();
}

}  // namespace

Result<PromotionPreview> App::PreviewPromotion(std::vector<PromotionMapping> mappings, std::string term_key) {
  PromotionPreview preview;
  auto term = TermOfKey(*db_, term_key);
  if (!term) return Fail(term.error());
  // An unknown term key is no error here: PromotionTerm is false and the rows are still built.
  // RecordSuggestedStatuses refuses such a key.
  preview.PromotionTerm = *term && summary::isPromotionTerm((*term)->Label);
  for (const auto& mapping : mappings) {
    if (!Taken(mapping)) continue;
    auto students = db_->ListStudentsByClass(mapping.SourceClass);
    if (!students) return Fail(students.error());
    // Statuses and departures are fetched for the class's learners together, one lookup of each
    // per class.
    std::vector<std::string> ids;
    for (const auto& s : *students) ids.push_back(s.ID);
    auto meta = db_->GetStudentTermMetaByIDs(ids, term_key);
    if (!meta) return Fail(meta.error());
    auto departed = db_->Departures(ids, term_key);
    if (!departed) return Fail(departed.error());
    for (const auto& s : *students) {
      const auto it = meta->find(s.ID);
      // A learner with no record for the term has an empty status, and promotion::Resolve decides
      // what that leads to.
      const std::string status = it == meta->end() ? "" : it->second.PromotionStatus;
      const auto gone = departed->find(s.ID);
      const std::string reason = gone == departed->end() ? "" : DepartureReason(gone->second);
      // A learner no longer at school goes nowhere, whatever was recorded.
      const promotion::Action action = reason.empty() ? promotion::Resolve(status) : promotion::Action::Skip;
      // The target is blanked for a class that completes school, even if the mapping named one.
      // The row keeps the recorded status beside the action, which is what lets the commit resolve
      // it again.
      preview.Rows.push_back({s.ID, s.Name, mapping.SourceClass, mapping.Completes ? "" : mapping.TargetClass,
                              status, std::string(promotion::Name(action)), mapping.Completes, reason});
      switch (action) {
        case promotion::Action::Promote:
          ++preview.PromoteCount;
          break;
        case promotion::Action::Repeat:
          ++preview.RepeatCount;
          break;
        case promotion::Action::Skip:
          ++preview.SkipCount;
          break;
      }
    }
  }
  return preview;
}

Result<PromotionOutcome> App::CommitPromotion(std::vector<PromotionMapping> mappings, std::string term_key,
                                              std::vector<PromotionOverride> overrides) {
  auto preview = PreviewPromotion(std::move(mappings), term_key);
  if (!preview) return Fail(preview.error());

  std::unordered_map<std::string, promotion::Action> chosen;
  for (const auto& o : overrides) {
    // One unrecognised action refuses the whole commit, before the backup and before any learner
    // is moved.
    const auto action = promotion::Parse(o.Action);
    if (!action) {
      return Fail(fmt::format("unrecognized promotion override action {} for student {}", Quote(o.Action),
                              Quote(o.StudentID)));
    }
    // If a learner is overridden twice, the later one counts. An override for a learner outside
    // the preview's rows has no effect.
    chosen[o.StudentID] = *action;
  }

  PromotionOutcome outcome;
  std::unordered_map<std::string, std::string> moves;
  std::vector<std::string> completed;
  for (const auto& row : preview->Rows) {
    const auto it = chosen.find(row.StudentID);
    // An override takes the place of the recorded status, but the departure check on the next line
    // outranks both: "Promote" chosen for a learner who left still ends as Skip.
    promotion::Action action = it != chosen.end() ? it->second : promotion::Resolve(row.PromotionStatus);
    if (!row.Reason.empty()) action = promotion::Action::Skip;
    switch (action) {
      case promotion::Action::Promote:
        if (row.Completes) {
          // Drops a move set by an earlier row for the same learner, so that completing school
          // replaces it.
          moves.erase(row.StudentID);
          completed.push_back(row.StudentID);
          ++outcome.Completed;
        } else {
          moves[row.StudentID] = row.TargetClass;
          ++outcome.Promoted;
        }
        break;
      case promotion::Action::Repeat:
        // Repeating and skipped learners are only counted; they go into neither list, so the store
        // is not asked to move them.
        ++outcome.KeptBack;
        break;
      case promotion::Action::Skip:
        ++outcome.Skipped;
        break;
    }
  }
  // Promotion moves a whole school at once and has no undo: without a copy of the state before it, none.
  if (auto saved = backUp("before promotion"); !saved) {
    return Wrap("promotion refused, nothing changed: the backup before it failed", saved.error());
  }
  // Moves and completions go to the store together, with the day of the commit: the stored time
  // cut to its first ten characters, the length of a date such as 2026-07-24.
  auto moved = db_->PromoteStudents(moves, completed, FormatStoredTime(Now()).substr(0, 10));
  if (!moved) return Fail(moved.error());
  return outcome;
}

// Fills in only what is missing: it suggests a status for learners who have none recorded in the
// term and moves nobody.
Result<RecordedStatuses> App::RecordSuggestedStatuses(std::vector<PromotionMapping> mappings,
                                                      std::string term_key) {
  auto term = TermOfKey(*db_, term_key);
  if (!term) return Fail(term.error());
  if (!*term) return Fail(fmt::format("no such term {}", Quote(term_key)));
  if (!summary::isPromotionTerm((*term)->Label)) {
    return Fail(
        fmt::format("{} is not a promotion term: its report cards suggest no promotion status", term_key));
  }
  auto preview = PreviewPromotion(std::move(mappings), term_key);
  if (!preview) return Fail(preview.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());

  RecordedStatuses done;
  std::vector<models::StudentTermMeta> statuses;
  // The class's results in that term, as the cards are drawn from them; each class once.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> suggested;
  for (const auto& row : preview->Rows) {
    // A status already recorded is never replaced, and a learner who left gets none; both are
    // absent from the two result lists.
    if (!row.PromotionStatus.empty() || !row.Reason.empty()) continue;
    auto cls = suggested.find(row.SourceClass);
    if (cls == suggested.end()) {
      // Built when the first learner of the class needs it, so a class whose learners all have a
      // status is never summarised.
      auto summaries = buildClassSummary(row.SourceClass, term_key, *settings);
      if (!summaries) return Fail(summaries.error());
      std::unordered_map<std::string, std::string> by_id;
      for (const auto& s : *summaries) {
        by_id.emplace(s.Student.ID,
                      summary::SuggestPromotionStatus(s, (*term)->Label, settings->PromotionMinAverage));
      }
      cls = suggested.emplace(row.SourceClass, std::move(by_id)).first;
    }
    const auto it = cls->second.find(row.StudentID);
    // A learner missing from the class's results gets an empty suggestion, and so lands in
    // WithoutMarks just like one whose card suggests nothing.
    RecordedStatus line{row.StudentID, row.StudentName, row.SourceClass,
                        it == cls->second.end() ? "" : it->second};
    if (line.PromotionStatus.empty()) {
      done.WithoutMarks.push_back(std::move(line));
      continue;
    }
    // Only the ID and the status are set; the term is given to the store separately, for all the
    // records at once.
    models::StudentTermMeta meta;
    meta.StudentID = line.StudentID;
    meta.PromotionStatus = line.PromotionStatus;
    statuses.push_back(std::move(meta));
    done.Recorded.push_back(std::move(line));
  }
  // Stored in one call after the loop, so a class whose results cannot be built ends the work with
  // nothing recorded for the others.
  auto stored = db_->RecordPromotionStatuses(statuses, term_key);
  if (!stored) return Fail(stored.error());
  return done;
}

}  // namespace ruro::app
