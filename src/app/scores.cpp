#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "importer/importer.hpp"

namespace ruro::app {

namespace {

models::OptionalList ErrorLines(const std::vector<importer::RowError>& errors) {
  if (errors.empty()) return std::nullopt;
  std::vector<std::string> lines;
  lines.reserve(errors.size());
  for (const auto& e : errors) lines.push_back(e.Text());
  return lines;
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

Result<ImportPreview> App::PreviewImport(std::string csv, std::string, std::string subject) {
  auto read = readScoreSheet(csv);
  if (!read) return Fail(read.error());
  return scorePreview(read->sheet, subject, read->term.Key);
}

Result<ImportPreview> App::scorePreview(const importer::ScoreSheet& sheet, const std::string& subject,
                                        const std::string& term_key) {
  ImportPreview preview;
  preview.ParseErrors = ErrorLines(sheet.errors);
  std::vector<std::string> ids;
  ids.reserve(sheet.rows.size());
  for (const auto& row : sheet.rows) ids.push_back(row.StudentID);
  auto existing = db_->ExistingScoreStudentIDs(subject, term_key, ids);
  if (!existing) return Fail(existing.error());
  for (const auto& id : ids) {
    if (existing->contains(id)) {
      ++preview.ConflictCount;
      if (!preview.ConflictStudentIDs) preview.ConflictStudentIDs.emplace();
      preview.ConflictStudentIDs->push_back(id);
    } else {
      ++preview.NewCount;
    }
  }
  return preview;
}

Result<void> App::checkCommittable(std::size_t rejected, std::size_t accepted) {
  if (rejected > 0) {
    return Fail(fmt::format("{} row(s) still fail validation; fix them before importing", rejected));
  }
  if (accepted == 0) return Fail("no valid rows to import");
  return {};
}

Result<models::ImportOutcome> App::CommitImport(std::string csv, std::string class_name, std::string subject,
                                                std::string imported_by, bool overwrite) {
  auto read = readScoreSheet(csv);
  if (!read) return Fail(read.error());
  const models::Term& term = read->term;
  const importer::ScoreSheet& sheet = read->sheet;
  if (auto usable = checkCommittable(sheet.errors.size(), sheet.rows.size()); !usable)
    return Fail(usable.error());

  std::vector<store::StudentIdentity> learners;
  std::vector<models::ScoreRecord> records;
  SheetRecords(sheet, class_name, subject, term.Key, imported_by, Now(), learners, records);
  // Learners and scores in one transaction: a failed commit changes nobody.
  return db_->CommitScoreSheet(learners, records, overwrite);
}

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
    RosterEntry entry{std::move(s), {}};
    if (const auto it = subjects->find(entry.Student.ID); it != subjects->end()) {
      entry.ImportedSubjects.assign(it->second.begin(), it->second.end());
      std::sort(entry.ImportedSubjects.begin(), entry.ImportedSubjects.end());
    }
    roster.push_back(std::move(entry));
  }
  return roster;
}

Result<std::vector<models::ImportBatch>> App::GetImportHistory() {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  if (!*term) return std::vector<models::ImportBatch>{};
  return db_->ImportHistory((*term)->Key);
}

}  // namespace ruro::app
