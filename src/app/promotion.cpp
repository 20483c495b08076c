#include "promotion/promotion.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "base/gofmt.hpp"

namespace ruro::app {

Result<PromotionPreview> App::PreviewPromotion(std::vector<PromotionMapping> mappings, std::string term_key) {
  PromotionPreview preview;
  for (const auto& mapping : mappings) {
    if (mapping.TargetClass.empty()) continue;
    auto students = db_->ListStudentsByClass(mapping.SourceClass);
    if (!students) return Fail(students.error());
    std::vector<std::string> ids;
    for (const auto& s : *students) ids.push_back(s.ID);
    auto meta = db_->GetStudentTermMetaByIDs(ids, term_key);
    if (!meta) return Fail(meta.error());
    for (const auto& s : *students) {
      const auto it = meta->find(s.ID);
      const std::string status = it == meta->end() ? "" : it->second.PromotionStatus;
      const promotion::Action action = promotion::Resolve(status);
      preview.Rows.push_back({s.ID, s.Name, mapping.SourceClass, mapping.TargetClass, status,
                              std::string(promotion::Name(action))});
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
    const auto action = promotion::Parse(o.Action);
    if (!action) {
      return Fail(fmt::format("unrecognized promotion override action {} for student {}", Quote(o.Action),
                              Quote(o.StudentID)));
    }
    chosen[o.StudentID] = *action;
  }

  PromotionOutcome outcome;
  std::unordered_map<std::string, std::string> moves;
  for (const auto& row : preview->Rows) {
    const auto it = chosen.find(row.StudentID);
    const promotion::Action action =
        it != chosen.end() ? it->second : promotion::Resolve(row.PromotionStatus);
    switch (action) {
      case promotion::Action::Promote:
        moves[row.StudentID] = row.TargetClass;
        ++outcome.Promoted;
        break;
      case promotion::Action::Repeat:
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
  auto moved = db_->PromoteStudents(moves);
  if (!moved) return Fail(moved.error());
  return outcome;
}

}  // namespace ruro::app
