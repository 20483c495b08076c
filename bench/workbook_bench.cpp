// Class workbooks of 60 learners and the 10 JHS subjects plus the attendance sheet,
// every mark filled in: reading one (budget 20 ms median) and writing one (30 ms), and
// end to end through App on a school holding those marks: the download written where
// the save dialog says, the preview of the whole workbook sent back (50 ms) and its
// commit, every sheet in one transaction. Medians of 15 repetitions. The data folder
// and the saved file go under the temporary folder ($TMPDIR), which must be on the disk
// a data folder would be on: on tmpfs a commit's sync costs nothing. Run from a release
// build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/base64.hpp"
#include "models/models.hpp"
#include "workbook/workbook.hpp"

namespace {

using namespace ruro;
namespace fs = std::filesystem;

constexpr int kLearners = 60;
constexpr const char* kClass = "JHS 1A";
constexpr const char* kTerm = "2025/2026 Term 1";

std::vector<std::string> JhsSubjects() {
  return *models::DefaultSettings().SubjectsForLevel("JHS").Subjects;
}

std::string LearnerID(int n) {
  return fmt::format("JHS1A/{:03d}", n);
}
std::string LearnerName(int n) {
  static const char* kNames[] = {"Ama Mensah",   "Kofi Boateng",  "Esi Owusu-Ansah", "Yaw Asante",
                                 "Akosua Darko", "Kwame Nkansah", "Abena Ofori",     "Ɛfua Adjei"};
  return fmt::format("{} {}", kNames[n % 8], n);
}
double ClassScore(int n, std::size_t subject) {
  return 10 + static_cast<double>((n * 7 + subject * 3) % 30);
}
double ExamScore(int n, std::size_t subject) {
  return static_cast<double>((n * 13 + subject * 11) % 60) + 0.5 * (n % 2);
}

// The class workbook as the program writes it, every score and day filled in.
workbook::TemplateBook FilledBook() {
  const std::vector<std::string> subjects = JhsSubjects();
  const std::vector<std::string> names =
      workbook::SheetNames(subjects, {std::string(workbook::kAttendanceSheet)});
  workbook::TemplateBook book{kClass, kTerm, {}};
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    workbook::TemplateSheet sheet{workbook::TemplateSheet::Kind::Scores, names[s], subjects[s], 40, 60, {}};
    for (int n = 0; n < kLearners; ++n) {
      sheet.rows.push_back({LearnerID(n), LearnerName(n), ClassScore(n, s), ExamScore(n, s)});
    }
    book.sheets.push_back(std::move(sheet));
  }
  workbook::TemplateSheet attendance{
      workbook::TemplateSheet::Kind::Attendance, std::string(workbook::kAttendanceSheet), "", 0, 0, {}};
  for (int n = 0; n < kLearners; ++n) {
    attendance.rows.push_back({LearnerID(n), LearnerName(n), 50.0 + n % 15, 64.0});
  }
  book.sheets.push_back(std::move(attendance));
  return book;
}

void BM_WriteClassWorkbook(benchmark::State& state) {
  const workbook::TemplateBook book = FilledBook();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = workbook::WriteXlsx(book);
    if (!bytes) {
      state.SkipWithError(bytes.error().message().c_str());
      return;
    }
    size = bytes->size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteClassWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadClassWorkbook(benchmark::State& state) {
  const auto bytes = workbook::WriteXlsx(FilledBook());
  if (!bytes) {
    state.SkipWithError(bytes.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto book = workbook::Read(*bytes);
    // 10 subjects, attendance and the hidden index; each sheet its header and the learners.
    if (!book || book->sheets.size() != 12 || book->sheets[0].rows.size() != kLearners + 1) {
      state.SkipWithError(book ? "wrong sheets read" : book.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(book);
  }
  state.counters["bytes"] = static_cast<double>(bytes->size());
}
BENCHMARK(BM_ReadClassWorkbook)->Unit(benchmark::kMillisecond);

// Answers every save with one fixed path.
class FixedDialogs : public app::Dialogs {
 public:
  std::string save_answer;
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return std::string(); }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return save_answer; }
};

[[noreturn]] void Stop(const std::string& what) {
  fmt::print(stderr, "workbook bench: {}\n", what);
  std::exit(1);
}

// A school with the class's marks and attendance of the current term on file, and
// the class workbook it hands out (base64, as the page sends it back).
struct WorkbookSchool {
  fs::path dir;
  FixedDialogs dialogs;
  std::unique_ptr<app::App> app;
  std::string workbook_base64;

  ~WorkbookSchool() {
    if (app) app->Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

WorkbookSchool& School() {
  static const std::unique_ptr<WorkbookSchool> school = [] {
    auto s = std::make_unique<WorkbookSchool>();
    s->dir = fs::temp_directory_path() / fmt::format("radaruv-ruro-workbook-bench-{}", ::getpid());
    fs::remove_all(s->dir);
    fs::create_directories(s->dir);
    s->app = std::make_unique<app::App>(s->dialogs);
    app::App& a = *s->app;
    if (auto started = a.Startup((s->dir / "data").string()); !started) Stop(started.error().message());
    models::Settings settings = *a.GetSettings();
    settings.Classes = {{kClass, "JHS", "Mr. Kwame Ofori", ""}};
    if (auto r = a.SaveSettings(settings); !r) Stop(r.error().message());
    if (auto r = a.CreateTerm({"", "2025/2026", "Term 1", "", "", false}); !r) Stop(r.error().message());
    if (auto r = a.SetCurrentTerm(kTerm); !r) Stop(r.error().message());
    const std::vector<std::string> subjects = JhsSubjects();
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      std::string csv = "StudentID,StudentName,ClassScore,ExamScore\n";
      for (int n = 0; n < kLearners; ++n) {
        fmt::format_to(std::back_inserter(csv), "{},{},{},{}\n", LearnerID(n), LearnerName(n),
                       ClassScore(n, i), ExamScore(n, i));
      }
      if (auto r = a.CommitImport(csv, kClass, subjects[i], "bench", true); !r) Stop(r.error().message());
    }
    std::string attendance = "StudentID,DaysPresent,TotalSchoolDays\n";
    for (int n = 0; n < kLearners; ++n) {
      fmt::format_to(std::back_inserter(attendance), "{},{},64\n", LearnerID(n), 50 + n % 15);
    }
    if (auto r = a.CommitAttendanceImport(attendance); !r) Stop(r.error().message());

    s->dialogs.save_answer = (s->dir / "class.xlsx").string();
    auto path = a.DownloadClassWorkbook(kClass);
    if (!path || path->empty()) Stop(path ? "the download was cancelled" : path.error().message());
    std::ifstream in(*path, std::ios::binary);
    s->workbook_base64 = base64::Encode(std::string(std::istreambuf_iterator<char>(in), {}));
    return s;
  }();
  return *school;
}

void BM_DownloadClassWorkbook(benchmark::State& state) {
  WorkbookSchool& s = School();
  for (auto _ : state) {
    auto path = s.app->DownloadClassWorkbook(kClass);
    if (!path || path->empty()) {
      state.SkipWithError(path ? "cancelled" : path.error().message().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(s.dialogs.save_answer));
}
BENCHMARK(BM_DownloadClassWorkbook)->Unit(benchmark::kMillisecond);

void BM_PreviewClassWorkbook(benchmark::State& state) {
  WorkbookSchool& s = School();
  for (auto _ : state) {
    auto preview = s.app->PreviewClassWorkbook(s.workbook_base64, kClass);
    // Every mark is already on file: each subject's 60 rows are conflicts.
    if (!preview || !preview->Committable || preview->ConflictCount != 10 * kLearners) {
      state.SkipWithError(preview ? "unexpected preview" : preview.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK(BM_PreviewClassWorkbook)->Unit(benchmark::kMillisecond);

void BM_CommitClassWorkbook(benchmark::State& state) {
  WorkbookSchool& s = School();
  for (auto _ : state) {
    auto outcome = s.app->CommitClassWorkbook(s.workbook_base64, kClass, "bench", true);
    if (!outcome || outcome->Sheets.size() != 10 || outcome->AttendanceSaved != kLearners) {
      state.SkipWithError(outcome ? "unexpected outcome" : outcome.error().message().c_str());
      return;
    }
  }
}
BENCHMARK(BM_CommitClassWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
