// What durability costs: a committed 1,000-row score sheet (learners and scores in
// one transaction) and a one-row term-record save, on a database opened with each
// journal and sync level. The program opens with wal_full; the others show what
// that choice costs. Medians of 15 repetitions. The files go under the temporary
// folder ($TMPDIR), which must be on the disk a data folder would be on: on tmpfs a
// sync costs nothing. Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/db.hpp"

namespace {

using namespace ruro;
namespace fs = std::filesystem;
using Journal = store::OpenOptions::Journal;
using Sync = store::OpenOptions::Sync;

constexpr const char* kTerm = "2025/2026 Term 1";
constexpr int kRows = 1000;

// A fresh database with one current term, removed with its folder when dropped.
class Scratch {
 public:
  explicit Scratch(const store::OpenOptions& options) {
    std::string pattern = (fs::temp_directory_path() / "ruro-commit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "cannot make a temporary folder";
      return;
    }
    dir_ = pattern;
    auto db = store::Open((dir_ / "radaruv-ruro.db").string(), options);
    if (!db) {
      error_ = db.error().message();
      return;
    }
    db_ = std::move(*db);
    if (auto t = db_->CreateTerm({"", "2025/2026", "Term 1", "", "", false}); !t)
      error_ = t.error().message();
    if (auto c = db_->SetCurrentTerm(kTerm); !c) error_ = c.error().message();
  }
  ~Scratch() {
    db_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  store::DB* db() const { return error_.empty() ? db_.get() : nullptr; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  std::unique_ptr<store::DB> db_;
  std::string error_;
};

// One sheet's learners and their scores; round changes every score so each commit
// rewrites the rows for real.
void Sheet(int round, std::vector<store::StudentIdentity>& learners,
           std::vector<models::ScoreRecord>& records) {
  learners.clear();
  records.clear();
  for (int i = 0; i < kRows; ++i) {
    const std::string id = fmt::format("JHS/{:04}", i);
    learners.push_back({id, fmt::format("Learner Number {}", i), "JHS 1"});
    records.push_back({id, "JHS 1", "Mathematics", kTerm, static_cast<double>((i + round) % 41),
                       static_cast<double>((i * 7 + round) % 61), "Bench",
                       Timestamp{1797343503 + round, 0, 0, "GMT"}});
  }
}

void BM_CommitSheet1000(benchmark::State& state, store::OpenOptions options) {
  Scratch scratch(options);
  if (scratch.db() == nullptr) {
    state.SkipWithError(scratch.error().c_str());
    return;
  }
  std::vector<store::StudentIdentity> learners;
  std::vector<models::ScoreRecord> records;
  // The first commit creates the learners; every timed one replaces the same rows.
  Sheet(0, learners, records);
  if (!scratch.db()->CommitScoreSheet(learners, records, true, store::kSourceSheet)) {
    state.SkipWithError("first commit failed");
    return;
  }
  int round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Sheet(round++, learners, records);
    state.ResumeTiming();
    auto outcome = scratch.db()->CommitScoreSheet(learners, records, true, store::kSourceSheet);
    if (!outcome || outcome->Inserted != kRows) {
      state.SkipWithError(outcome ? "rows skipped" : outcome.error().message().c_str());
      break;
    }
  }
}

void BM_SaveOneTermRecord(benchmark::State& state, store::OpenOptions options) {
  Scratch scratch(options);
  if (scratch.db() == nullptr || !scratch.db()->UpsertStudentIdentity("JHS/0001", "Ama Mensah", "JHS 1")) {
    state.SkipWithError(scratch.error().c_str());
    return;
  }
  models::StudentTermMeta meta{"JHS/0001", kTerm, 0, 64, "Good", "Keen", "Music", "", "", ""};
  for (auto _ : state) {
    meta.DaysPresent = (meta.DaysPresent + 1) % 65;
    if (auto r = scratch.db()->SaveStudentTermMeta(meta); !r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
  }
}

const bool kRegistered = [] {
  const std::pair<const char*, store::OpenOptions> kModes[] = {
      {"wal_full", {Journal::WAL, Sync::Full}},
      {"wal_normal", {Journal::WAL, Sync::Normal}},
      {"rollback_full", {Journal::Rollback, Sync::Full}},
      {"rollback_normal", {Journal::Rollback, Sync::Normal}},
  };
  using Fn = void (*)(benchmark::State&, store::OpenOptions);
  const std::pair<const char*, Fn> kBenches[] = {{"BM_CommitSheet1000", BM_CommitSheet1000},
                                                 {"BM_SaveOneTermRecord", BM_SaveOneTermRecord}};
  for (const auto& [name, fn] : kBenches) {
    for (const auto& [mode, options] : kModes) {
      benchmark::RegisterBenchmark(fmt::format("{}/{}", name, mode).c_str(), fn, options)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(15)
          ->ReportAggregatesOnly(true);
    }
  }
  return true;
}();

}  // namespace
