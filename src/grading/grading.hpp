// The grading systems turn a learner's standing into a grade and a remark. Two grade a
// score against bands of marks (FixedBandsSystem, NaCCASystem); the stanine system grades
// a position in a group against cumulative-percentage bands. A system is a plain value
// holding a copy of its bands, built from the settings for one computation.
// Pure: never touches the database or files, never fails; any number of threads may
// share a system, since nothing in it changes after construction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/models.hpp"

namespace ruro::grading {

// A grade and the remark printed beside it; both empty when nothing applies.
struct Graded {
  std::string Grade;
  std::string Remark;
  friend bool operator==(const Graded&, const Graded&) = default;
};

// The band that grades score, or nullptr when none does. The first band in list order
// with MinScore <= score <= MaxScore wins. A score in a gap between bands (39.5 between
// 0-39 and 40-44) takes the band with the greatest MinScore at or below it, so a
// fraction never loses its grade; on equal MinScore the earlier band wins. A score
// below every band, or NaN, gets nullptr. Both score-based systems and the numeric
// grade of the aggregate grade through this one rule.
const models::ScoreBand* FindBand(std::span<const models::ScoreBand> bands, double score);

// Grades a score: Grade of FixedBandsSystem and NaCCASystem.
class ScoreBasedGrading {
 public:
  virtual ~ScoreBasedGrading() = default;
  // The grade and remark of FindBand(Bands, score); two empty texts when it finds none.
  virtual Graded Grade(double score) const = 0;
  // The GradingSystem display name, whatever the bands hold.
  virtual std::string_view Name() const = 0;
};

// Grades a position in a group: StanineSystem.
class PercentileBasedGrading {
 public:
  virtual ~PercentileBasedGrading() = default;
  virtual Graded GradeByRank(std::int64_t rank, std::int64_t classSize) const = 0;
  virtual std::string_view Name() const = 0;
};

// "Custom Score Bands": the school's nine-grade scale.
struct FixedBandsSystem final : ScoreBasedGrading {
  explicit FixedBandsSystem(std::vector<models::ScoreBand> bands) : Bands(std::move(bands)) {}
  Graded Grade(double score) const override;
  std::string_view Name() const override { return models::kCustomBands; }
  std::vector<models::ScoreBand> Bands;
};

// "NaCCA Competency Levels": the same band rule over the NaCCA bands.
struct NaCCASystem final : ScoreBasedGrading {
  explicit NaCCASystem(std::vector<models::ScoreBand> bands) : Bands(std::move(bands)) {}
  Graded Grade(double score) const override;
  std::string_view Name() const override { return models::kNaCCA; }
  std::vector<models::ScoreBand> Bands;
};

// "WAEC Stanine": grades rank of classSize by cumulative percentage.
struct StanineSystem final : PercentileBasedGrading {
  explicit StanineSystem(std::vector<models::PercentileBand> bands) : Bands(std::move(bands)) {}
  // Empty grade and remark when classSize <= 0. Otherwise the stanine is 1 plus the
  // number of bands (in any order) whose CumPercent is strictly below rank / classSize * 100,
  // written as a plain integer; the remark is that of the first band with that Grade,
  // empty when no band has it.
  Graded GradeByRank(std::int64_t rank, std::int64_t classSize) const override;
  std::string_view Name() const override { return models::kStanine; }
  std::vector<models::PercentileBand> Bands;
};

// The system a computation grades by: exactly one of ScoreBased() and PercentileBased()
// is non-null. A plain value; copies are independent.
class ActiveSystem {
 public:
  explicit ActiveSystem(FixedBandsSystem s) : system_(std::move(s)) {}
  explicit ActiveSystem(NaCCASystem s) : system_(std::move(s)) {}
  explicit ActiveSystem(StanineSystem s) : system_(std::move(s)) {}

  const ScoreBasedGrading* ScoreBased() const;
  const PercentileBasedGrading* PercentileBased() const;
  std::string_view Name() const;

 private:
  std::variant<FixedBandsSystem, NaCCASystem, StanineSystem> system_;
};

// Picks the system named by settings.ActiveSystem, compared byte for byte:
// "WAEC Stanine" grades by StanineBands, "NaCCA Competency Levels" by NaCCABands, and any
// other text (empty, or another letter case, included) by FixedBands.
ActiveSystem Choose(const models::Settings& settings);

}  // namespace ruro::grading
