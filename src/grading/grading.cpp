/*
 * Turns scores or class ranks into grades under the system that the settings choose. Choose builds
 * an ActiveSystem around one of three systems; the two with score bands both go through FindBand,
 * while the stanine system works from rank and class size. Callers ask ScoreBased and
 * PercentileBased which kind they hold, and one of the two returns null.
 */
#include "grading/grading.hpp"

#include <fmt/core.h>

namespace ruro::grading {
namespace {

Graded gradeByBands(std::span<const models::ScoreBand> bands, double score) {
  const models::ScoreBand* band = FindBand(bands, score);
  if (band == nullptr) return {};
  return {band->Grade, band->Remark};
}

}  // namespace

// Falls back to the nearest band starting below the score, so with bands 70 to 79 and 80 to 100,
// 79.5 gets the first. Null means the score is below every band. The result points into bands and
// lives no longer than they do.
const models::ScoreBand* FindBand(std::span<const models::ScoreBand> bands, double score) {
  const models::ScoreBand* below = nullptr;
  for (const auto& band : bands) {
    if (band.MinScore <= score && score <= band.MaxScore) return &band;
    // Strictly greater keeps the earlier of two bands that start at the same mark.
    if (band.MinScore <= score && (below == nullptr || band.MinScore > below->MinScore)) below = &band;
  }
  return below;  // NaN compares false everywhere, so it never gets here with a band
}

Graded FixedBandsSystem::Grade(double score) const {
  return gradeByBands(Bands, score);
}

Graded NaCCASystem::Grade(double score) const {
  return gradeByBands(Bands, score);
}

Graded StanineSystem::GradeByRank(std::int64_t rank, std::int64_t classSize) const {
  if (classSize <= 0) return {};
  const double p = static_cast<double>(rank) / static_cast<double>(classSize) * 100;
  std::int64_t stanine = 1;
  for (const auto& band : Bands) {
    // Rank 5 of 40 is 12.5 percent; with limits 4, 11 and 23, two lie below it and the stanine is
    // 3. A rank exactly on a limit does not pass it.
    if (band.CumPercent < p) ++stanine;
  }
  Graded out{fmt::format("{}", stanine), {}};
  for (const auto& band : Bands) {
    // Matched by grade, not position; without a match the remark stays empty.
    if (band.Grade == stanine) {
      out.Remark = band.Remark;
      break;
    }
  }
  return out;
}

const ScoreBasedGrading* ActiveSystem::ScoreBased() const {
  if (const auto* s = std::get_if<FixedBandsSystem>(&system_)) return s;
  if (const auto* s = std::get_if<NaCCASystem>(&system_)) return s;
  return nullptr;
}

const PercentileBasedGrading* ActiveSystem::PercentileBased() const {
  return std::get_if<StanineSystem>(&system_);
}

std::string_view ActiveSystem::Name() const {
  return std::visit([](const auto& s) { return s.Name(); }, system_);
}

ActiveSystem Choose(const models::Settings& settings) {
  if (settings.ActiveSystem == models::kStanine) return ActiveSystem(StanineSystem(settings.StanineBands));
  if (settings.ActiveSystem == models::kNaCCA) return ActiveSystem(NaCCASystem(settings.NaCCABands));
  // Any other setting ends up with the fixed bands.
  return ActiveSystem(FixedBandsSystem(settings.FixedBands));
}

}  // namespace ruro::grading
