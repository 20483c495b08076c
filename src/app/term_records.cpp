/*
 * Handles what is kept about a learner for each term besides scores: attendance, disposition and
 * the term record. Saving goes to the current term, so these calls fail while none is set.
 * Attendance sheets can be previewed or committed, and each call parses the text anew. The preview
 * lists every learner not yet known, while the commit stops at the first one and stores nothing.
 */
#include <fmt/format.h>

#include "app/app.hpp"
#include "importer/importer.hpp"

namespace ruro::app {

namespace {

std::vector<std::string> AttendanceIDs(const importer::AttendanceSheet& sheet) {
  std::vector<std::string> ids;
  ids.reserve(sheet.rows.size());
  for (const auto& row : sheet.rows) ids.push_back(row.StudentID);
  return ids;
}

}  // namespace

Result<AttendancePreview> App::PreviewAttendanceImport(std::string csv) {
  // The term is not used further; without one the commit would fail, so the preview says so early.
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto sheet = importer::ParseAttendance(csv);
  if (!sheet) return Fail(sheet.error());
  return attendancePreview(*sheet, {});
}

// also_known holds IDs to accept though they are not on file yet. A class workbook passes the
// learners of its own score sheets, which are committed together with the attendance.
Result<AttendancePreview> App::attendancePreview(const importer::AttendanceSheet& sheet,
                                                 const std::vector<std::string>& also_known) {
  auto known = db_->ExistingStudentIDs(AttendanceIDs(sheet));
  if (!known) return Fail(known.error());
  known->insert(also_known.begin(), also_known.end());

  AttendancePreview preview;
  std::vector<std::string> lines;
  lines.reserve(sheet.errors.size());
  for (const auto& e : sheet.errors) lines.push_back(e.Text());
  for (const auto& row : sheet.rows) {
    if (known->contains(row.StudentID)) {
      ++preview.ValidCount;
    } else {
      lines.push_back(fmt::format(
          "{}: not a known student yet - import a subject score for them first, or add them to the roster",
          row.StudentID));
    }
  }
  // Set only when there is something to report, since callers read a present list as a failing
  // sheet. Rows the parser rejected come first, then the unknown learners.
  if (!lines.empty()) preview.ParseErrors = std::move(lines);
  return preview;
}

Result<std::int64_t> App::CommitAttendanceImport(std::string csv) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto sheet = importer::ParseAttendance(csv);
  if (!sheet) return Fail(sheet.error());
  // Rejected rows are refused before the learners are looked up, with the same rule as for scores.
  if (auto usable = checkCommittable(sheet->errors.size(), sheet->rows.size()); !usable) {
    return Fail(usable.error());
  }
  auto known = db_->ExistingStudentIDs(AttendanceIDs(*sheet));
  if (!known) return Fail(known.error());

  std::vector<models::AttendanceRecord> records;
  for (const auto& row : sheet->rows) {
    if (!known->contains(row.StudentID)) {
      // Nothing has been written yet: the records go to the store in one call after the loop has
      // passed every row.
      return Fail(fmt::format(
          "{} is not a known student yet - import a subject score for them first, or add them to the roster",
          row.StudentID));
    }
    records.push_back({row.StudentID, row.DaysPresent, row.TotalSchoolDays});
  }
  return db_->UpsertAttendanceRecords(records, term->Key);
}

Result<std::int64_t> App::BulkSaveDisposition(std::vector<models::DispositionRecord> records) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  return db_->UpsertDispositionRecords(records, term->Key);
}

Result<models::StudentTermMeta> App::GetStudentTermMeta(std::string student_id) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto lookup = db_->GetStudentTermMeta(student_id, term->Key);
  if (!lookup) return Fail(lookup.error());
  // Only the meta part of the lookup is handed on.
  return std::move(lookup->meta);
}

Result<void> App::SaveStudentTermMeta(models::StudentTermMeta meta) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  // Replaces whatever term the caller sent, so a record loaded under an earlier term is saved
  // under the current one.
  meta.TermKey = term->Key;
  return db_->SaveStudentTermMeta(meta);
}

}  // namespace ruro::app
