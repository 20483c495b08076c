// Build for a JHS class of 100 learners with all 10 subjects, under the default settings.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "models/models.hpp"
#include "summary/summary.hpp"

namespace {

using namespace ruro;

struct ClassData {
  models::Settings settings;
  std::vector<models::ScoreRecord> records;
  summary::StudentsByID students;
  summary::MetaByID meta;
};

ClassData makeClass(int learners) {
  ClassData d;
  d.settings = models::DefaultSettings();
  const models::LevelSubjects jhs = d.settings.SubjectsForLevel("JHS");
  d.settings.Subjects = jhs.Subjects;
  d.settings.CoreSubjects = jhs.CoreSubjects;

  // A fixed linear congruential sequence: the same class on every run, with half marks
  // so some totals land between bands.
  std::uint32_t seed = 12345;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
  };
  for (int i = 0; i < learners; ++i) {
    const std::string id = "JHS1-" + std::to_string(1000 + i);
    models::Student s;
    s.ID = id;
    s.Name = "Learner " + std::to_string(i);
    s.Class = "JHS 1";
    d.students[id] = s;
    models::StudentTermMeta m;
    m.StudentID = id;
    m.TermKey = "2025-2026 Term 1";
    m.DaysPresent = 60;
    m.TotalSchoolDays = 64;
    d.meta[id] = m;
    for (const auto& subject : *jhs.Subjects) {
      models::ScoreRecord r;
      r.StudentID = id;
      r.Class = "JHS 1";
      r.Subject = subject;
      r.TermKey = "2025-2026 Term 1";
      r.ClassScore = next(81) / 2.0;  // 0 to 40
      r.ExamScore = next(121) / 2.0;  // 0 to 60
      d.records.push_back(r);
    }
  }
  return d;
}

void BM_BuildClassOf100(benchmark::State& state) {
  const ClassData d = makeClass(100);
  for (auto _ : state) {
    auto out = summary::Build("2025-2026 Term 1", d.records, d.students, d.meta, d.settings);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BuildClassOf100)->Unit(benchmark::kMicrosecond);

}  // namespace
