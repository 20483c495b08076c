// The records the page exchanges with the application besides the domain records:
// import and attendance previews, roster lines, report card data and promotion
// requests and results, each with its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "models/models.hpp"

namespace ruro::app {

struct ImportPreview {
  models::OptionalList ParseErrors;  // "row N: message"; null when no row failed
  std::int64_t NewCount = 0;
  std::int64_t ConflictCount = 0;
  models::OptionalList ConflictStudentIDs;  // null when there are none
  friend bool operator==(const ImportPreview&, const ImportPreview&) = default;
};

struct RosterEntry {
  models::Student Student;
  std::vector<std::string> ImportedSubjects;  // sorted; [] when none
  friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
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

RURO_JSON_RECORD(ImportPreview, ParseErrors, NewCount, ConflictCount, ConflictStudentIDs)
RURO_JSON_RECORD(RosterEntry, Student, ImportedSubjects)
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
