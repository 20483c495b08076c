// The records the page exchanges with the application besides the domain records:
// import previews (with their rows and warnings), attendance and class list previews,
// roster lines, report card data and promotion requests and results, each with its
// JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sheet_warnings.hpp"
#include "models/json.hpp"
#include "models/models.hpp"

namespace ruro::app {

// A learner's mark as a preview shows it: the two scores and their total.
struct PreviewMark {
  double ClassScore = 0;
  double ExamScore = 0;
  double Total = 0;
  friend bool operator==(const PreviewMark&, const PreviewMark&) = default;
};

// One accepted row of a score sheet as its import would write it. NewLearner: no
// learner has this ID yet; OnFile: the learner's mark on file for the subject and
// term, which the import skips or overwrites (null when there is none).
struct ImportPreviewRow {
  std::string StudentID;
  std::string StudentName;
  PreviewMark Mark;
  bool NewLearner = false;
  std::optional<PreviewMark> OnFile;
  friend bool operator==(const ImportPreviewRow&, const ImportPreviewRow&) = default;
};

struct ImportPreview {
  models::OptionalList ParseErrors;  // "row N: message"; null when no row failed
  std::int64_t NewCount = 0;
  std::int64_t ConflictCount = 0;
  models::OptionalList ConflictStudentIDs;  // null when there are none
  std::vector<ImportPreviewRow> Rows;       // the accepted rows, in sheet order
  std::vector<ImportWarning> Warnings;      // see SheetWarnings; never blocking
  friend bool operator==(const ImportPreview&, const ImportPreview&) = default;
};

// One sheet of a class workbook as its preview shows it. Status is "scores" (a
// subject's sheet), "attendance", "not filled in" (a template sheet with no score or
// day entered; left alone), "no such subject" (its name matches no subject of the
// class; left alone) or "unreadable" (Error says why; blocks the import). NewCount
// counts the rows to be saved (for attendance, the learners whose days are saved),
// ConflictCount the learners with a score on file; ParseErrors as for a CSV sheet.
struct WorkbookSheetPreview {
  std::string Sheet;
  std::string Subject;  // "" unless Status is "scores"
  std::string Status;
  std::string Error;
  models::OptionalList ParseErrors;
  std::int64_t NewCount = 0;
  std::int64_t ConflictCount = 0;
  models::OptionalList ConflictStudentIDs;
  std::vector<ImportPreviewRow> Rows;   // a subject's sheet: as ImportPreview's
  std::vector<ImportWarning> Warnings;  // a subject's sheet: as ImportPreview's
  friend bool operator==(const WorkbookSheetPreview&, const WorkbookSheetPreview&) = default;
};

struct WorkbookPreview {
  std::vector<WorkbookSheetPreview> Sheets;  // in the workbook's order
  std::int64_t ConflictCount = 0;            // over every subject's sheet
  bool Committable = false;                  // something to import and no row or sheet failing
  friend bool operator==(const WorkbookPreview&, const WorkbookPreview&) = default;
};

// What a class workbook's commit stored: one entry per subject's sheet, and the
// number of learners whose attendance was saved.
struct WorkbookSheetOutcome {
  std::string Sheet;
  std::string Subject;
  std::int64_t Inserted = 0;
  std::int64_t Skipped = 0;
  friend bool operator==(const WorkbookSheetOutcome&, const WorkbookSheetOutcome&) = default;
};

struct WorkbookOutcome {
  std::vector<WorkbookSheetOutcome> Sheets;
  std::int64_t AttendanceSaved = 0;
  friend bool operator==(const WorkbookOutcome&, const WorkbookOutcome&) = default;
};

struct RosterEntry {
  models::Student Student;
  std::vector<std::string> ImportedSubjects;  // sorted; [] when none
  friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

// A class list as its commit would store it: ParseErrors as for a score sheet (a
// learner on file in another class is one), NewCount the learners to be added,
// UpdateCount those on file in the class whose details it updates.
// One accepted row of a class list as read: a blank cell is "" (no age: null), and
// keeps what is on file. NewLearner: no learner has this ID yet.
struct ClassListPreviewRow {
  std::string StudentID;
  std::string StudentName;
  std::string Sex;
  std::optional<std::int64_t> Age;
  std::string HouseSection;
  bool NewLearner = false;
  friend bool operator==(const ClassListPreviewRow&, const ClassListPreviewRow&) = default;
};

struct ClassListPreview {
  models::OptionalList ParseErrors;
  std::int64_t NewCount = 0;
  std::int64_t UpdateCount = 0;
  std::vector<ClassListPreviewRow> Rows;  // the accepted rows, in sheet order
  friend bool operator==(const ClassListPreview&, const ClassListPreview&) = default;
};

struct ClassListOutcome {
  std::int64_t Added = 0;
  std::int64_t Updated = 0;
  friend bool operator==(const ClassListOutcome&, const ClassListOutcome&) = default;
};

struct AttendancePreview {
  models::OptionalList ParseErrors;
  std::int64_t ValidCount = 0;
  friend bool operator==(const AttendancePreview&, const AttendancePreview&) = default;
};

struct ReportCardData {
  models::Term Term;
  models::ClassInfo Class;
  models::StudentSummary Summary;
  std::string SuggestedClassTeacherRemark;
  std::string SuggestedHeadteacherRemark;
  std::string SuggestedPromotionStatus;
  friend bool operator==(const ReportCardData&, const ReportCardData&) = default;
};

struct PromotionMapping {
  std::string SourceClass;
  std::string TargetClass;
  friend bool operator==(const PromotionMapping&, const PromotionMapping&) = default;
};

struct PromotionOverride {
  std::string StudentID;
  std::string Action;  // "Promote", "Repeat" or "Skip"
  friend bool operator==(const PromotionOverride&, const PromotionOverride&) = default;
};

struct PromotionPreviewRow {
  std::string StudentID;
  std::string StudentName;
  std::string SourceClass;
  std::string TargetClass;
  std::string PromotionStatus;
  std::string Action;
  friend bool operator==(const PromotionPreviewRow&, const PromotionPreviewRow&) = default;
};

struct PromotionPreview {
  std::vector<PromotionPreviewRow> Rows;
  std::int64_t PromoteCount = 0;
  std::int64_t RepeatCount = 0;
  std::int64_t SkipCount = 0;
  friend bool operator==(const PromotionPreview&, const PromotionPreview&) = default;
};

struct PromotionOutcome {
  std::int64_t Promoted = 0;
  std::int64_t KeptBack = 0;
  std::int64_t Skipped = 0;
  friend bool operator==(const PromotionOutcome&, const PromotionOutcome&) = default;
};

RURO_JSON_RECORD(PreviewMark, ClassScore, ExamScore, Total)
RURO_JSON_RECORD(ImportPreviewRow, StudentID, StudentName, Mark, NewLearner, OnFile)
RURO_JSON_RECORD(ImportPreview, ParseErrors, NewCount, ConflictCount, ConflictStudentIDs, Rows, Warnings)
RURO_JSON_RECORD(WorkbookSheetPreview, Sheet, Subject, Status, Error, ParseErrors, NewCount, ConflictCount,
                 ConflictStudentIDs, Rows, Warnings)
RURO_JSON_RECORD(WorkbookPreview, Sheets, ConflictCount, Committable)
RURO_JSON_RECORD(WorkbookSheetOutcome, Sheet, Subject, Inserted, Skipped)
RURO_JSON_RECORD(WorkbookOutcome, Sheets, AttendanceSaved)
RURO_JSON_RECORD(RosterEntry, Student, ImportedSubjects)
RURO_JSON_RECORD(ClassListPreviewRow, StudentID, StudentName, Sex, Age, HouseSection, NewLearner)
RURO_JSON_RECORD(ClassListPreview, ParseErrors, NewCount, UpdateCount, Rows)
RURO_JSON_RECORD(ClassListOutcome, Added, Updated)
RURO_JSON_RECORD(AttendancePreview, ParseErrors, ValidCount)
RURO_JSON_RECORD(ReportCardData, Term, Class, Summary, SuggestedClassTeacherRemark,
                 SuggestedHeadteacherRemark, SuggestedPromotionStatus)
RURO_JSON_RECORD(PromotionMapping, SourceClass, TargetClass)
RURO_JSON_RECORD(PromotionOverride, StudentID, Action)
RURO_JSON_RECORD(PromotionPreviewRow, StudentID, StudentName, SourceClass, TargetClass, PromotionStatus,
                 Action)
RURO_JSON_RECORD(PromotionPreview, Rows, PromoteCount, RepeatCount, SkipCount)
RURO_JSON_RECORD(PromotionOutcome, Promoted, KeptBack, Skipped)

}  // namespace ruro::app
