// The analysis of a term's results for the staff meeting: how each subject of a class
// did, how grades, averages, aggregates and attendance spread, who rose or fell since
// last term, and for the whole school each class's standing and the school's average
// term by term. Every figure is read off the class summaries the report cards are
// drawn from, so the analysis never disagrees with a card.
// Pure: never touches the database or files and cannot fail; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "models/models.hpp"

namespace ruro::analysis {

// One bar of a chart: a band's or a grade's label and how many learners it holds.
struct Count {
  std::string Label;
  std::int64_t Learners = 0;
  friend bool operator==(const Count&, const Count&) = default;
};

// One subject of a class this term. Averages are of subject totals, rounded to one
// decimal place as on the cards; a subject nobody has marks in has Learners 0, zero
// figures and every grade at 0.
struct SubjectFigures {
  std::string Subject;
  bool Core = false;          // a core subject of the class's level
  std::int64_t Learners = 0;  // learners with marks in it
  double Average = 0;         // the class average every card prints
  double Highest = 0;         // highest total
  double Lowest = 0;          // lowest total
  std::vector<Count> Grades;  // every grade of the active system, best first, then "No grade" when any
  std::optional<double> GirlsAverage;     // null when no girl has marks in it
  std::optional<double> BoysAverage;      // null when no boy has marks in it
  std::optional<double> PreviousAverage;  // the class's average in it last term; null when none
  friend bool operator==(const SubjectFigures&, const SubjectFigures&) = default;
};

// A learner's change since last term. AverageChange is Average - PreviousAverage
// (rounded to one place); PositionChange is PreviousPosition - Position, the places risen.
struct Mover {
  std::string StudentID;
  std::string Name;
  double Average = 0;
  double PreviousAverage = 0;
  double AverageChange = 0;
  std::int64_t Position = 0;
  std::int64_t PreviousPosition = 0;
  std::int64_t PositionChange = 0;
  friend bool operator==(const Mover&, const Mover&) = default;
};

struct ClassAnalysis {
  std::string Class;
  std::string Level;
  models::Term Term;
  std::optional<models::Term> PreviousTerm;  // the term before, when one is on file
  std::string GradingSystem;                 // the active system's name
  std::int64_t Learners = 0;                 // learners with marks this term (the class size on the cards)
  std::int64_t Girls = 0;                    // learners recorded "F"
  std::int64_t Boys = 0;                     // learners recorded "M"
  double Average = 0;                        // mean of the learners' overall averages, one place
  std::optional<double> PreviousAverage;     // the same over the class's learners last term
  std::optional<double> GirlsAverage;
  std::optional<double> BoysAverage;
  // The level's subjects in list order, then any other subject with marks, by name.
  std::vector<SubjectFigures> Subjects;
  // Learners per band of overall average, lowest band first: "0–9.9", "10–19.9", …,
  // "90–100" (bands of ten up to the greatest possible total).
  std::vector<Count> Averages;
  // JHS only, else empty: learners per band of aggregate, best first: "Below 6" when
  // any, then "6–10", "11–15", … up to the band holding the largest aggregate.
  std::vector<Count> Aggregates;
  // Attendance: learners with school days recorded, the class's rate (days present
  // over days open, percent, one place; null when none recorded) and learners per band
  // of their own rate: "Below 50%", "50–74%", "75–89%", "90–100%".
  std::int64_t AttendanceRecorded = 0;
  std::optional<double> AttendanceRate;
  std::vector<Count> AttendanceBands;
  // Learners with results last term: the five whose average rose most (largest rise
  // first, rises only) and the five whose average fell most (largest fall first).
  // Equal changes go by places moved, then by learner ID.
  std::int64_t NewLearners = 0;  // learners with no results last term
  std::vector<Mover> Risers;
  std::vector<Mover> Fallers;
  friend bool operator==(const ClassAnalysis&, const ClassAnalysis&) = default;
};

// One class in the whole school's overview of a term.
struct ClassFigures {
  std::string Class;
  std::string Level;
  std::int64_t Learners = 0;             // learners with marks
  double Average = 0;                    // mean of their overall averages, one place
  std::optional<double> AttendanceRate;  // as in ClassAnalysis
  std::int64_t FullyCovered = 0;         // learners with marks in every subject of the level
  double CoveredShare = 0;               // FullyCovered over Learners, percent, one place; 0 without learners
  friend bool operator==(const ClassFigures&, const ClassFigures&) = default;
};

// The school's average in one term: the mean of every learner's overall average.
struct TermAverage {
  std::string TermKey;
  std::string AcademicYear;
  std::string Label;
  std::int64_t Learners = 0;
  double Average = 0;
  friend bool operator==(const TermAverage&, const TermAverage&) = default;
};

struct SchoolAnalysis {
  models::Term Term;
  std::int64_t Learners = 0;
  double Average = 0;
  std::optional<double> AttendanceRate;
  // The settings' classes in their order, then any other class with marks this term, by name.
  std::vector<ClassFigures> Classes;
  // Every term on file in which some learner has marks, oldest first.
  std::vector<TermAverage> Terms;
  friend bool operator==(const SchoolAnalysis&, const SchoolAnalysis&) = default;
};

RURO_JSON_RECORD(Count, Label, Learners)
RURO_JSON_RECORD(SubjectFigures, Subject, Core, Learners, Average, Highest, Lowest, Grades, GirlsAverage,
                 BoysAverage, PreviousAverage)
RURO_JSON_RECORD(Mover, StudentID, Name, Average, PreviousAverage, AverageChange, Position, PreviousPosition,
                 PositionChange)
RURO_JSON_RECORD(ClassAnalysis, Class, Level, Term, PreviousTerm, GradingSystem, Learners, Girls, Boys,
                 Average, PreviousAverage, GirlsAverage, BoysAverage, Subjects, Averages, Aggregates,
                 AttendanceRecorded, AttendanceRate, AttendanceBands, NewLearners, Risers, Fallers)
RURO_JSON_RECORD(ClassFigures, Class, Level, Learners, Average, AttendanceRate, FullyCovered, CoveredShare)
RURO_JSON_RECORD(TermAverage, TermKey, AcademicYear, Label, Learners, Average)
RURO_JSON_RECORD(SchoolAnalysis, Term, Learners, Average, AttendanceRate, Classes, Terms)

// A class's analysis. settings are the school's (their level lists are looked up for
// cls.Level); current are the class's summaries this term as the cards have them
// (PreviousTerm filled where the learner has results last term); previous are the
// class's summaries in previous_term (empty when none).
ClassAnalysis AnalyseClass(const models::Settings& settings, const models::ClassInfo& cls,
                           const models::Term& term, const std::optional<models::Term>& previous_term,
                           std::span<const models::StudentSummary> current,
                           std::span<const models::StudentSummary> previous);

// One class's line in the school's overview, from its summaries this term.
ClassFigures SummariseClass(const models::Settings& settings, const models::ClassInfo& cls,
                            std::span<const models::StudentSummary> current);

// The school's average in term over summaries, those of every class in that term.
TermAverage SummariseTerm(const models::Term& term, std::span<const models::StudentSummary> summaries);

// The school's overview of term: Learners, Average and AttendanceRate over summaries
// (those of every class this term), with the class lines and term averages given.
SchoolAnalysis SummariseSchool(const models::Term& term, std::span<const models::StudentSummary> summaries,
                               std::vector<ClassFigures> classes, std::vector<TermAverage> terms);

}  // namespace ruro::analysis
