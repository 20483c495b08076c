/*
 * Previews and commits score sheets given as CSV text, and lists the roster and the import
 * history. Preview and commit each start from the text through readScoreSheet, which parses it
 * against the maximum marks in the settings, so a commit relies on nothing kept from an earlier
 * preview. scorePreview, checkCommittable and SheetRecords work on sheets already parsed, which
 * lets the workbook imports share them. A preview shows row errors beside the good rows, while a
 * commit refuses the whole sheet if one row was rejected.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "app/app.hpp"
#include "importer/importer.hpp"

namespace ruro::app {

namespace {

// No errors gives nullopt, not an empty list. Callers take the mere presence of the list as a sign
// that the sheet has rows to fix.
models::OptionalList ErrorLines(const std::vector<importer::RowError>& errors) {
  if (errors.empty()) return std::nullopt;
  std::vector<std::string> lines;
  lines.reserve(errors.size());
  for (const auto& e : errors) lines.push_back(e.Text());
  return lines;
}

// The third value is the total: 25 and 60 give 25, 60, 85.
PreviewMark Mark(double class_score, double exam_score) {
  return {class_score, exam_score, class_score + exam_score};
}

}  // namespace

Result<App::TermSheet> App::readScoreSheet(const std::string& csv) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto sheet = importer::Parse(csv, settings->ClassScoreMax, settings->ExamScoreMax);
  if (!sheet) return Fail(sheet.error());
  return TermSheet{std::move(*term), std::move(*sheet)};
}

// The class name serves the warnings only; scores on file are looked up by subject, term and
// learner ID.
Result<ImportPreview> App::PreviewImport(std::string csv, std::string class_name, std::string subject) {
  auto read = readScoreSheet(csv);
  if (!read) return Fail(read.error());
  auto learners = schoolLearners();
  if (!learners) return Fail(learners.error());
  return scorePreview(read->sheet, class_name, subject, read->term.Key, *learners);
}

// Maps each learner in ids who left before the current term to a text for the warning. Those whose
// departure falls inside the term are left out.
Result<LeftSchool> App::learnersWhoLeft(const std::vector<std::string>& ids) {
  auto found = departures(ids);
  if (!found) return Fail(found.error());
  LeftSchool left;
  // The current term's own roster still holds a learner who left during it.
  for (const auto& [id, departure] : *found) {
    if (!departure.InTerm) left.emplace(id, DepartureEvent(departure));
  }
  return left;
}

Result<App::SchoolLearners> App::schoolLearners() {
  auto all = db_->ListStudents();
  if (!all) return Fail(all.error());
  return SchoolLearners{std::move(*all)};
}

// Compares each accepted row with the scores on file for the same subject and term. Of 30 rows
// where 4 learners have a score already, ConflictCount becomes 4 and NewCount 26. NewCount is
// about scores, so it also counts learners the school has long known.
Result<ImportPreview> App::scorePreview(const importer::ScoreSheet& sheet, const std::string& class_name,
                                        const std::string& subject, const std::string& term_key,
                                        const SchoolLearners& learners) {
  ImportPreview preview;
  preview.ParseErrors = ErrorLines(sheet.errors);
  std::vector<std::string> ids;
  ids.reserve(sheet.rows.size());
  for (const auto& row : sheet.rows) ids.push_back(row.StudentID);
  auto on_file = db_->ScoresOnFile(subject, term_key, ids);
  if (!on_file) return Fail(on_file.error());
  auto left = learnersWhoLeft(ids);
  if (!left) return Fail(left.error());
  // Views into learners.all, which the caller keeps alive for the whole call.
  std::unordered_set<std::string_view> known;
  known.reserve(learners.all.size());
  for (const auto& s : learners.all) known.insert(s.ID);

  preview.Rows.reserve(sheet.rows.size());
  for (const auto& row : sheet.rows) {
    // The fourth value marks a learner whose ID is on file nowhere in the school, whatever the
    // class.
    ImportPreviewRow line{row.StudentID, row.StudentName, Mark(row.ClassScore, row.ExamScore),
                          !known.contains(row.StudentID), std::nullopt};
    if (const auto it = on_file->find(row.StudentID); it != on_file->end()) {
      line.OnFile = Mark(it->second.ClassScore, it->second.ExamScore);
      ++preview.ConflictCount;
      // The list is created at the first conflict, so a sheet without conflicts has no list at
      // all.
      if (!preview.ConflictStudentIDs) preview.ConflictStudentIDs.emplace();
      preview.ConflictStudentIDs->push_back(row.StudentID);
    } else {
      ++preview.NewCount;
    }
    preview.Rows.push_back(std::move(line));
  }
  preview.Warnings = SheetWarnings(sheet.rows, class_name, learners.all, *left);
  return preview;
}

// Rejected rows are tested first: a sheet with 3 bad rows and no good one reports the 3 rows to
// fix, not an empty sheet.
Result<void> App::checkCommittable(std::size_t rejected, std::size_t accepted) {
  if (rejected > 0) {
    return Fail(fmt::format("{} row(s) still fail validation; fix them before importing", rejected));
  }
  if (accepted == 0) return Fail("no valid rows to import");
  return {};
}

Result<models::ImportOutcome> App::CommitImport(std::string csv, std::string class_name, std::string subject,
                                                std::string imported_by, bool overwrite) {
  return commitScoreSheet(csv, class_name, subject, imported_by, overwrite, store::kSourceSheet);
}

// Shared by the CSV and the workbook import, which differ only in the source they pass along.
Result<models::ImportOutcome> App::commitScoreSheet(const std::string& csv, const std::string& class_name,
                                                    const std::string& subject,
                                                    const std::string& imported_by, bool overwrite,
                                                    std::string_view source) {
  auto read = readScoreSheet(csv);
  if (!read) return Fail(read.error());
  const models::Term& term = read->term;
  const importer::ScoreSheet& sheet = read->sheet;
  if (auto usable = checkCommittable(sheet.errors.size(), sheet.rows.size()); !usable)
    return Fail(usable.error());

  std::vector<store::StudentIdentity> learners;
  std::vector<models::ScoreRecord> records;
  // Now() is read once, so every record of the sheet carries the same import time.
  SheetRecords(sheet, class_name, subject, term.Key, imported_by, Now(), learners, records);
  // Learners and scores in one transaction: a failed commit changes nobody.
  return db_->CommitScoreSheet(learners, records, overwrite, source);
}

// Appends to learners and records without clearing them. A class workbook calls this once for each
// subject with the same learners vector, so one learner may stand in it several times.
void SheetRecords(const importer::ScoreSheet& sheet, const std::string& class_name,
                  const std::string& subject, const std::string& term_key, const std::string& imported_by,
                  Timestamp imported_at, std::vector<store::StudentIdentity>& learners,
                  std::vector<models::ScoreRecord>& records) {
  for (const auto& row : sheet.rows) {
    learners.push_back({row.StudentID, row.StudentName, class_name});
    records.push_back({row.StudentID, class_name, subject, term_key, row.ClassScore, row.ExamScore,
                       imported_by, imported_at});
  }
}

// Learners of the class with the subjects that have scores for them this term. One who left during
// the term stays on the list.
Result<std::vector<RosterEntry>> App::GetRoster(std::string class_name) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto students = db_->ListStudentsByClass(class_name);
  if (!students) return Fail(students.error());
  auto subjects = db_->SubjectsImportedForClass(class_name, term->Key);
  if (!subjects) return Fail(subjects.error());
  std::vector<std::string> ids;
  for (const auto& s : *students) ids.push_back(s.ID);
  auto departed = db_->Departures(ids, term->Key);
  if (!departed) return Fail(departed.error());

  std::vector<RosterEntry> roster;
  for (auto& s : *students) {
    // Those who left before this term are listed by ListLeavers instead.
    if (const auto gone = departed->find(s.ID); gone != departed->end() && !gone->second.InTerm) continue;
    // s is moved from here, so the lookup below must use the ID inside entry.
    RosterEntry entry{std::move(s), {}};
    if (const auto it = subjects->find(entry.Student.ID); it != subjects->end()) {
      entry.ImportedSubjects.assign(it->second.begin(), it->second.end());
      // Sorted so that the order shown does not depend on the container the store returns.
      std::sort(entry.ImportedSubjects.begin(), entry.ImportedSubjects.end());
    }
    roster.push_back(std::move(entry));
  }
  return roster;
}

Result<std::vector<models::HistoryLine>> App::GetImportHistory() {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  // Having no current term is not an error here, unlike in currentTermOrErr: the history is simply
  // empty.
  if (!*term) return std::vector<models::HistoryLine>{};
  return db_->History((*term)->Key);
}

}  // namespace ruro::app
