// The results analysis through App: one class of 60 learners with ten subjects, a
// previous term, sexes and attendance (budget 20 ms median), and the whole reference
// school, 20 classes over 9 terms (200 ms). Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "reference_school.hpp"

namespace {

using namespace ruro;
namespace fs = std::filesystem;

constexpr int kLearners = 60;

// The benchmarks open no dialog; any that asks is answered with a cancel.
class NoDialogs : public app::Dialogs {
 public:
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return std::string(); }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return std::string(); }
};

NoDialogs dialogs;

template <class T>
T Must(Result<T> r) {
  if (!r) {
    fmt::print(stderr, "analysis bench: {}\n", r.error().message());
    std::exit(1);
  }
  return std::move(*r);
}

void Must(Result<void> r) {
  if (!r) {
    fmt::print(stderr, "analysis bench: {}\n", r.error().message());
    std::exit(1);
  }
}

// A subject sheet of the class; shift moves the marks round so learners rise and fall.
std::string ScoreSheet(int subject, int shift) {
  std::string csv = "StudentID,StudentName,ClassScore,ExamScore\n";
  for (int n = 0; n < kLearners; ++n) {
    const int k = n + shift;
    csv += fmt::format("A{:02d},Learner {:02d},{},{}\n", n, n, 10 + (k * 7 + subject * 3) % 30,
                       (k * 13 + subject * 11) % 60 + 0.5 * (k % 2));
  }
  return csv;
}

// "JHS 2A" of 60 in a folder of its own: two terms of ten subjects, sexes, attendance.
// The folder is removed at exit.
struct ClassSchool {
  fs::path dir = fs::temp_directory_path() / fmt::format("radaruv-ruro-analysis-bench-{}", ::getpid());
  app::App app{dialogs};
  ~ClassSchool() {
    app.Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

app::App& ClassApp() {
  static ClassSchool school;
  static const bool ready = [] {
    app::App& a = school.app;
    Must(a.Startup((school.dir / "data").string()));
    models::Settings settings = Must(a.GetSettings());
    settings.Classes = {{"JHS 2A", "JHS", "Mr. Kwame Ofori", ""}};
    Must(a.SaveSettings(settings));
    const auto subjects = *settings.SubjectsForLevel("JHS").Subjects;
    for (int term = 1; term <= 2; ++term) {
      Must(a.CreateTerm({"", "2025/2026", fmt::format("Term {}", term), "", "", false}));
      Must(a.SetCurrentTerm(fmt::format("2025/2026 Term {}", term)));
      for (std::size_t i = 0; i < subjects.size(); ++i) {
        Must(a.CommitImport(ScoreSheet(static_cast<int>(i), term * 5), "JHS 2A", subjects[i], "bench", true));
      }
    }
    std::string attendance = "StudentID,DaysPresent,TotalSchoolDays\n";
    for (int n = 0; n < kLearners; ++n) {
      Must(a.UpdateStudentDetails(
          {fmt::format("A{:02d}", n), fmt::format("Learner {:02d}", n), "", n % 2 ? "F" : "M", 13, "", ""}));
      attendance += fmt::format("A{:02d},{},64\n", n, 30 + n % 35);
    }
    Must(a.CommitAttendanceImport(attendance));
    return true;
  }();
  (void)ready;
  return school.app;
}

app::App& SchoolApp() {
  static const std::unique_ptr<app::App> app = [] {
    auto a = std::make_unique<app::App>(dialogs);
    Must(a->Startup(bench::ReferenceSchool().data_dir));
    return a;
  }();
  return *app;
}

void BM_ClassAnalysis60(benchmark::State& state) {
  app::App& app = ClassApp();
  for (auto _ : state) {
    auto analysis = app.GetClassAnalysis("JHS 2A");
    if (!analysis || analysis->Learners != kLearners || analysis->Risers.empty()) {
      state.SkipWithError(analysis ? "wrong analysis" : analysis.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_ClassAnalysis60)->Unit(benchmark::kMillisecond);

void BM_SchoolAnalysis(benchmark::State& state) {
  app::App& app = SchoolApp();
  const bench::School& school = bench::ReferenceSchool();
  for (auto _ : state) {
    auto analysis = app.GetSchoolAnalysis();
    // Other benchmarks may have added a class of their own to the school this term.
    if (!analysis || analysis->Classes.size() < school.classes.size() ||
        analysis->Terms.size() != school.terms.size()) {
      state.SkipWithError(analysis ? "wrong analysis" : analysis.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_SchoolAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
