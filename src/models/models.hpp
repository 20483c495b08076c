// The plain records every layer passes around: the school's settings, terms,
// learners, imported scores, per-term notes and the computed results of a class.
// Plain values: copied freely, no behaviour beyond SubjectsForLevel and the defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time_text.hpp"

namespace ruro::models {

// A list that may be absent: written as JSON null when never filled, [] when built empty.
using OptionalList = std::optional<std::vector<std::string>>;

// The school level of a class or subject list: "Kindergarten", "Primary" or "JHS".
using Level = std::string;
// "Custom Score Bands", "NaCCA Competency Levels" or "WAEC Stanine".
using GradingSystem = std::string;

inline constexpr const char* kCustomBands = "Custom Score Bands";
inline constexpr const char* kNaCCA = "NaCCA Competency Levels";
inline constexpr const char* kStanine = "WAEC Stanine";

// The levels in use, in display order; settings storage returns one subject list per entry.
const std::vector<Level>& KnownLevels();

struct SchoolInfo {
  std::string Name;
  std::string Motto;
  std::string Address;
  std::string Phone;
  std::string GESLine;
  std::string LogoPath;
  std::string HeadteacherName;
  std::string HeadteacherSignaturePath;
  std::string StampPath;
  friend bool operator==(const SchoolInfo&, const SchoolInfo&) = default;
};

// A total falls in a band when MinScore <= total <= MaxScore.
struct ScoreBand {
  double MinScore = 0;
  double MaxScore = 0;
  std::string Grade;
  std::string Remark;
  friend bool operator==(const ScoreBand&, const ScoreBand&) = default;
};

struct PercentileBand {
  double CumPercent = 0;
  std::int64_t Grade = 0;
  std::string Remark;
  friend bool operator==(const PercentileBand&, const PercentileBand&) = default;
};

struct LevelSubjects {
  std::string Level;
  OptionalList Subjects;
  OptionalList CoreSubjects;
  friend bool operator==(const LevelSubjects&, const LevelSubjects&) = default;
};

struct ClassInfo {
  std::string Name;
  std::string Level;
  std::string ClassTeacherName;
  std::string ClassTeacherSignaturePath;
  friend bool operator==(const ClassInfo&, const ClassInfo&) = default;
};

struct Settings {
  SchoolInfo School;
  double ClassScoreMax = 0;
  double ExamScoreMax = 0;
  GradingSystem ActiveSystem;
  std::vector<ScoreBand> FixedBands;
  std::vector<ScoreBand> NaCCABands;
  std::vector<PercentileBand> StanineBands;
  std::vector<models::LevelSubjects> LevelSubjects;
  OptionalList Subjects;      // working field, never stored
  OptionalList CoreSubjects;  // working field, never stored
  std::vector<ClassInfo> Classes;
  double PromotionMinAverage = 0;

  // The first entry of LevelSubjects whose Level equals level exactly; when none,
  // an entry of that level with absent lists.
  models::LevelSubjects SubjectsForLevel(const Level& level) const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

struct Term {
  std::string Key;
  std::string AcademicYear;
  std::string Label;
  std::string VacationDate;
  std::string ReopeningDate;
  bool Current = false;
  friend bool operator==(const Term&, const Term&) = default;
};

struct Student {
  std::string ID;
  std::string Name;
  std::string Class;
  std::string Sex;
  std::int64_t Age = 0;
  std::string HouseSection;
  std::string PhotoPath;
  friend bool operator==(const Student&, const Student&) = default;
};

struct ScoreRecord {
  std::string StudentID;
  std::string Class;
  std::string Subject;
  std::string TermKey;
  double ClassScore = 0;
  double ExamScore = 0;
  std::string ImportedBy;
  Timestamp ImportedAt;
  friend bool operator==(const ScoreRecord&, const ScoreRecord&) = default;
};

struct StudentTermMeta {
  std::string StudentID;
  std::string TermKey;
  std::int64_t DaysPresent = 0;
  std::int64_t TotalSchoolDays = 0;
  std::string Conduct;
  std::string Attitude;
  std::string Interest;
  std::string ClassTeacherRemark;
  std::string HeadteacherRemark;
  std::string PromotionStatus;
  friend bool operator==(const StudentTermMeta&, const StudentTermMeta&) = default;
};

struct SubjectResult {
  std::string Subject;
  double ClassScore = 0;
  double ExamScore = 0;
  double Total = 0;
  double ClassAverage = 0;
  std::string Grade;
  std::string Remark;
  std::int64_t Position = 0;
  std::int64_t GroupSize = 0;
  std::int64_t FixedGrade = 0;
  friend bool operator==(const SubjectResult&, const SubjectResult&) = default;
};

struct PreviousTermSnapshot {
  std::string TermKey;
  double TotalScore = 0;
  double AverageScore = 0;
  std::int64_t Position = 0;
  std::int64_t Aggregate = 0;
  friend bool operator==(const PreviousTermSnapshot&, const PreviousTermSnapshot&) = default;
};

struct StudentSummary {
  models::Student Student;
  std::string TermKey;
  std::vector<SubjectResult> Subjects;
  double TotalScore = 0;
  double AverageScore = 0;
  std::string OverallGrade;
  std::string OverallRemark;
  std::int64_t Position = 0;
  std::int64_t ClassSize = 0;
  StudentTermMeta Meta;
  std::int64_t Aggregate = 0;
  double CoreRawScore = 0;
  std::optional<PreviousTermSnapshot> PreviousTerm;
  friend bool operator==(const StudentSummary&, const StudentSummary&) = default;
};

// Result of writing a list of score records.
struct ImportOutcome {
  std::int64_t Inserted = 0;
  std::int64_t Skipped = 0;
  friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

// One line of the import history: the stored rows of a term sharing a commit time.
struct ImportBatch {
  std::string Class;
  std::string Subject;
  std::string ImportedBy;
  Timestamp ImportedAt;
  std::int64_t RowCount = 0;
  friend bool operator==(const ImportBatch&, const ImportBatch&) = default;
};

// One line of a term's import history: a committed sheet's marks (Source "import",
// "sheet" or "workbook", Change empty), or a change made by hand (Source "page",
// "merge", "remove" or "term", Change saying what was done, RowCount the marks it touched).
struct HistoryLine {
  std::string Class;
  std::string Subject;
  std::string ImportedBy;
  Timestamp ImportedAt;
  std::int64_t RowCount = 0;
  std::string Source;
  std::string Change;
  friend bool operator==(const HistoryLine&, const HistoryLine&) = default;
};

struct AttendanceRecord {
  std::string StudentID;
  std::int64_t DaysPresent = 0;
  std::int64_t TotalSchoolDays = 0;
  friend bool operator==(const AttendanceRecord&, const AttendanceRecord&) = default;
};

struct DispositionRecord {
  std::string StudentID;
  std::string Conduct;
  std::string Attitude;
  std::string Interest;
  friend bool operator==(const DispositionRecord&, const DispositionRecord&) = default;
};

// The built-in configuration written into a new database on the first settings read.
// Every call returns fresh lists.
Settings DefaultSettings();

}  // namespace ruro::models
