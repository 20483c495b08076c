// Small builders shared by the summary tests.
#pragma once

#include <string>

#include "models/models.hpp"

namespace ruro::summary::testing {

// Default settings with the JHS subject and core lists set, as results are computed.
inline models::Settings JhsSettings(const std::string& active = models::kCustomBands) {
  models::Settings s = models::DefaultSettings();
  const models::LevelSubjects jhs = s.SubjectsForLevel("JHS");
  s.Subjects = jhs.Subjects;
  s.CoreSubjects = jhs.CoreSubjects;
  s.ActiveSystem = active;
  return s;
}

// A record whose total is classScore + examScore.
inline models::ScoreRecord Rec(std::string id, std::string subject, double classScore, double examScore) {
  models::ScoreRecord r;
  r.StudentID = std::move(id);
  r.Class = "JHS 1";
  r.Subject = std::move(subject);
  r.TermKey = "2025-2026 Term 1";
  r.ClassScore = classScore;
  r.ExamScore = examScore;
  return r;
}

// A record with the whole total in the exam score.
inline models::ScoreRecord Rec(std::string id, std::string subject, double total) {
  return Rec(std::move(id), std::move(subject), 0, total);
}

}  // namespace ruro::summary::testing
