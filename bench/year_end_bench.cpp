// The year end in one step: recording the statuses the cards of a 60-learner class
// suggest (budget 100 ms median). Each run needs learners with none recorded, so
// every iteration first makes a new promotion term with the class's marks in all ten
// subjects, outside the timing, in a school of its own. Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "models/models.hpp"

namespace {

using namespace ruro;

class NoDialogs : public app::Dialogs {
 public:
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return std::string(); }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return std::string(); }
};

constexpr int kLearners = 60;
const char* const kClass = "JHS 3A";

std::string SubjectSheet(int subject) {
  std::string text = "StudentID,StudentName,ClassScore,ExamScore\r\n";
  for (int i = 0; i < kLearners; ++i) {
    fmt::format_to(std::back_inserter(text), "YE/{:03},Learner Number {},{},{}\r\n", i, i,
                   (i * 7 + subject * 3) % 41, (i * 13 + subject * 5) % 61);
  }
  return text;
}

// A new term "<year> Term 3", made current, with the class's marks in every subject.
Result<std::string> PromotionTermWithMarks(app::App& app, int year) {
  models::Term term;
  term.AcademicYear = std::to_string(year);
  term.Label = "Term 3";
  const std::string key = term.AcademicYear + " " + term.Label;
  if (auto r = app.CreateTerm(term); !r) return Fail(r.error());
  if (auto r = app.SetCurrentTerm(key); !r) return Fail(r.error());
  const auto subjects = *models::DefaultSettings().SubjectsForLevel("JHS").Subjects;
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    if (auto r = app.CommitImport(SubjectSheet(static_cast<int>(s)), kClass, subjects[s], "Bench", true);
        !r) {
      return Fail(r.error());
    }
  }
  return key;
}

void BM_RecordSuggestedStatuses60(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("ruro-year-end-bench-{}", getpid());
  std::filesystem::remove_all(dir);
  NoDialogs dialogs;
  auto app = std::make_unique<app::App>(dialogs);
  if (auto started = app->Startup(dir.string()); !started) {
    state.SkipWithError(started.error().message().c_str());
    return;
  }
  const std::vector<app::PromotionMapping> mappings{{kClass, "", true}};
  int year = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    auto key = PromotionTermWithMarks(*app, year++);
    state.ResumeTiming();
    if (!key) {
      state.SkipWithError(key.error().message().c_str());
      break;
    }
    auto recorded = app->RecordSuggestedStatuses(mappings, *key);
    if (!recorded || recorded->Recorded.size() != kLearners) {
      state.SkipWithError(recorded ? "not every learner recorded" : recorded.error().message().c_str());
      break;
    }
  }
  app->Shutdown();
  app.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordSuggestedStatuses60)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
