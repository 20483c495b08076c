/*
 * Holds the fixed school levels and finds a level's subject lists by linear search, returning
 * copies the caller may change freely.
 */
#include "models/models.hpp"

namespace ruro::models {

const std::vector<Level>& KnownLevels() {
  static const std::vector<Level> kLevels{"Kindergarten", "Primary", "JHS"};
  return kLevels;
}

LevelSubjects Settings::SubjectsForLevel(const Level& level) const {
  for (const auto& entry : LevelSubjects) {
    if (entry.Level == level) return entry;
  }
  return models::LevelSubjects{level, std::nullopt, std::nullopt};
}

}  // namespace ruro::models
