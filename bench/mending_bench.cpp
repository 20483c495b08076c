// Mending speed: merging a learner with three years of marks (nine terms, ten
// subjects, a term record each term) into another who holds the same, every clash
// kept from the learner merged away (budget 50 ms median). The data is remade
// between rounds, untimed; the day's mending backup is made before the first round.
// Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "store/db.hpp"

namespace {

using namespace ruro;
namespace fs = std::filesystem;

constexpr const char* kClass = "JHS 2B";
constexpr int kTerms = 9;
constexpr const char* kSubjects[] = {"English Language",       "Mathematics", "Integrated Science",
                                     "Social Studies",         "R.M.E.",      "Career Technology",
                                     "Creative Arts & Design", "French",      "Ghanaian Language",
                                     "Computing/ICT"};

class NoDialogs : public app::Dialogs {
 public:
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return std::string(); }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return std::string(); }
};

std::string TermKey(int i) {
  return fmt::format("{}-{} Term {}", 2023 + i / 3, 2024 + i / 3, i % 3 + 1);
}

// A school with one class over nine terms, through the App, and a second connection
// that remakes the two learners' marks between rounds.
class MergeSchool {
 public:
  MergeSchool() {
    dir_ = fs::temp_directory_path() / fmt::format("radaruv-ruro-bench-mending-{}", getpid());
    fs::remove_all(dir_);
    app_ = std::make_unique<app::App>(dialogs_);
    Must(app_->Startup(dir_.string()), "start app");
    for (int i = 0; i < kTerms; ++i) {
      Must(app_->CreateTerm({"", fmt::format("{}-{}", 2023 + i / 3, 2024 + i / 3),
                             fmt::format("Term {}", i % 3 + 1), "", "", false}),
           "create term");
    }
    Must(app_->SetCurrentTerm(TermKey(kTerms - 1)), "set term");
    auto db = store::Open((dir_ / app::kDatabaseFile).string());
    if (!db) Die(db.error());
    db_ = std::move(*db);
  }
  ~MergeSchool() {
    db_.reset();
    app_->Shutdown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The learner to merge away and the one kept, each with every mark and record of nine terms.
  void Remake() {
    std::vector<store::StudentIdentity> learners{{"AMJ/24/1O1", "Ebo Daniel Agyeman", kClass},
                                                 {"AMJ/24/101", "Ebo Daniel Agyeman", kClass}};
    std::vector<models::ScoreRecord> records;
    for (int t = 0; t < kTerms; ++t) {
      for (const auto& l : learners) {
        for (const char* subject : kSubjects) {
          records.push_back({l.ID, kClass, subject, TermKey(t), 30.5, 50, "bench", Now()});
        }
      }
    }
    Must(db_->CommitScoreSheet(learners, records, true, store::kSourceSheet), "store marks");
    for (int t = 0; t < kTerms; ++t) {
      for (const auto& l : learners) {
        models::StudentTermMeta meta;
        meta.StudentID = l.ID;
        meta.TermKey = TermKey(t);
        meta.DaysPresent = 60;
        meta.TotalSchoolDays = 64;
        Must(db_->SaveStudentTermMeta(meta), "store term record");
      }
    }
  }

  std::vector<app::MergeChoice> KeepEveryMarkMerged() const {
    std::vector<app::MergeChoice> choices;
    for (int t = 0; t < kTerms; ++t) {
      for (const char* subject : kSubjects) choices.push_back({subject, TermKey(t), "From"});
      choices.push_back({"", TermKey(t), "From"});
    }
    return choices;
  }

  app::App& app() { return *app_; }

 private:
  [[noreturn]] static void Die(const Error& e) {
    fmt::print(stderr, "mending bench: {}\n", e.message());
    std::exit(1);
  }
  template <class T>
  static void Must(const Result<T>& r, const char* what) {
    if (!r) Die(Wrap(what, r.error()).error());
  }

  NoDialogs dialogs_;
  fs::path dir_;
  std::unique_ptr<app::App> app_;
  std::unique_ptr<store::DB> db_;
};

void BM_MergeThreeYearsOfMarks(benchmark::State& state) {
  MergeSchool school;
  const auto choices = school.KeepEveryMarkMerged();
  // The day's one mending backup, outside the rounds.
  school.Remake();
  if (auto first = school.app().MergeStudents("AMJ/24/1O1", "AMJ/24/101", choices); !first) {
    state.SkipWithError(first.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    school.Remake();
    state.ResumeTiming();
    auto merged = school.app().MergeStudents("AMJ/24/1O1", "AMJ/24/101", choices);
    if (!merged || merged->Marks != kTerms * 10) {
      state.SkipWithError(merged ? "wrong number of marks moved" : merged.error().message().c_str());
      break;
    }
  }
}
BENCHMARK(BM_MergeThreeYearsOfMarks)->Unit(benchmark::kMillisecond);

}  // namespace
