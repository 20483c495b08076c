// The App's mark sheet: a class's marks for one subject in the current term, shown
// and corrected in the page, checked as a score sheet's rows are and saved together.
#include <fmt/format.h>

#include <unordered_map>

#include "app/app.hpp"
#include "importer/importer.hpp"

namespace ruro::app {

// Walks the roster and not the marks, so a learner without a mark still gets a row and the order
// is the roster's.
Result<MarkSheet> App::GetMarkSheet(std::string class_name, std::string subject) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto learners = db_->ListStudentsByClass(class_name);
  if (!learners) return Fail(learners.error());
  auto marks = db_->ListScoreRecords(class_name, subject, term->Key);
  if (!marks) return Fail(marks.error());
  // The map points into *marks, which must stay alive and unchanged until the rows are built.
  std::unordered_map<std::string, const models::ScoreRecord*> by_id;
  for (const auto& m : *marks) by_id.emplace(m.StudentID, &m);

  MarkSheet sheet{class_name, subject, settings->ClassScoreMax, settings->ExamScoreMax, {}};
  for (const auto& s : *learners) {
    // Marked tells a learner who scored 0 from one with no mark on file, as both show 0 scores.
    MarkSheetRow row{s.ID, s.Name, false, 0, 0};
    if (auto it = by_id.find(s.ID); it != by_id.end()) {
      row.Marked = true;
      row.ClassScore = it->second->ClassScore;
      row.ExamScore = it->second->ExamScore;
    }
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}

// Saves all the edits or none: every edit is checked first and the problems are reported together.
// Returns the number of marks that really changed.
Result<std::int64_t> App::SaveMarks(std::string class_name, std::string subject, std::vector<MarkEdit> edits,
                                    std::string saved_by) {
  // The sheet is read again, so edits are compared with what is on file now and not with what the
  // page loaded earlier.
  auto sheet = GetMarkSheet(class_name, subject);
  if (!sheet) return Fail(sheet.error());
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  std::unordered_map<std::string, const MarkSheetRow*> rows;
  for (const auto& r : sheet->Rows) rows.emplace(r.StudentID, &r);

  // One time for the whole save, shared by each mark and by the change entry.
  const Timestamp now = Now();
  std::vector<models::ScoreRecord> changed;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const MarkEdit& e = edits[i];
    const auto it = rows.find(e.StudentID);
    if (it == rows.end()) {
      problems.push_back(fmt::format("{} is not a learner of {}", e.StudentID, class_name));
      continue;
    }
    const MarkSheetRow& on_file = *it->second;
    // The edit's position, counted from 1, serves as the row number, and the typed text is checked
    // against the maximum scores from Settings.
    auto checked =
        importer::CheckScoreRow(static_cast<std::int64_t>(i) + 1, e.StudentID, on_file.StudentName,
                                e.ClassScore, e.ExamScore, sheet->ClassScoreMax, sheet->ExamScoreMax);
    if (!checked) {
      problems.push_back(
          fmt::format("{} ({}): {}", on_file.StudentName, e.StudentID, checked.error().Message));
      continue;
    }
    // A mark equal to the one on file is left out. A learner with no mark who is given 0 and 0 is
    // still saved, because Marked is false.
    if (on_file.Marked && on_file.ClassScore == checked->ClassScore &&
        on_file.ExamScore == checked->ExamScore) {
      continue;
    }
    changed.push_back({e.StudentID, class_name, subject, term->Key, checked->ClassScore, checked->ExamScore,
                       saved_by, now});
  }
  if (!problems.empty()) {
    return Fail(fmt::format("Nothing was saved: {}.", fmt::join(problems, "; ")));
  }
  // With nothing changed, no change entry is written either.
  if (changed.empty()) return 0;
  auto change = changeEntry("page", "edited in the page");
  if (!change) return Fail(change.error());
  // Replaces the time changeEntry set, so the entry and its marks agree exactly.
  change->At = now;
  change->Class = class_name;
  change->Subject = subject;
  change->Actor = saved_by;
  change->RowCount = static_cast<std::int64_t>(changed.size());
  if (auto saved = db_->SaveEditedScores(changed, *change); !saved) return Fail(saved.error());
  return change->RowCount;
}

}  // namespace ruro::app
