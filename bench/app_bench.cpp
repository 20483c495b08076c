// Operation speed over the reference school: a learner's report card (budget 5 ms
// median), a 100-learner class summary (10 ms), preview and commit of a 1,000-row
// score sheet (50 ms), and browser mode from start to its first answer (100 ms).
// Run from a release build.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include "app/app.hpp"
#include "reference_school.hpp"

namespace {

using namespace ruro;

// The benchmarks open no dialog; any that asks is answered with a cancel.
class NoDialogs : public app::Dialogs {
 public:
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return std::string(); }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return std::string(); }
};

app::App& SchoolApp() {
  static NoDialogs dialogs;
  static const std::unique_ptr<app::App> app = [] {
    auto a = std::make_unique<app::App>(dialogs);
    if (auto started = a->Startup(bench::ReferenceSchool().data_dir); !started) {
      fmt::print(stderr, "start app: {}\n", started.error().message());
      std::exit(1);
    }
    return a;
  }();
  return *app;
}

void BM_GetReportCard(benchmark::State& state) {
  app::App& app = SchoolApp();
  const std::string id = bench::School::LearnerID(4, 37);
  for (auto _ : state) {
    auto card = app.GetReportCard(id);
    if (!card) {
      state.SkipWithError(card.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(card);
  }
}
BENCHMARK(BM_GetReportCard)->Unit(benchmark::kMillisecond);

void BM_GetClassSummary(benchmark::State& state) {
  app::App& app = SchoolApp();
  const std::string& class_name = bench::ReferenceSchool().classes[9];
  for (auto _ : state) {
    auto summary = app.GetClassSummary(class_name);
    if (!summary || summary->size() != bench::kLearnersPerClass) {
      state.SkipWithError(summary ? "wrong class size" : summary.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_GetClassSummary)->Unit(benchmark::kMillisecond);

// One subject sheet of 1,000 learners, kept apart from the reference classes so the
// other benchmarks see the same school whatever this one writes.
std::string ThousandRowSheet() {
  std::string text = "StudentID,StudentName,ClassScore,ExamScore\r\n";
  for (int i = 0; i < 1000; ++i) {
    fmt::format_to(std::back_inserter(text), "IMP/{:04},Learner Number {},{},{}\r\n", i, i,
                   (i * 7 % 81) / 2.0, (i * 13 % 121) / 2.0);
  }
  return text;
}

void BM_PreviewAndCommitSheet1000(benchmark::State& state) {
  app::App& app = SchoolApp();
  const std::string sheet = ThousandRowSheet();
  // The first commit creates the learners; every timed one then replaces the same rows.
  if (auto first = app.CommitImport(sheet, "JHS Import", "Mathematics", "Bench", true); !first) {
    state.SkipWithError(first.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto preview = app.PreviewImport(sheet, "JHS Import", "Mathematics");
    auto outcome = app.CommitImport(sheet, "JHS Import", "Mathematics", "Bench", true);
    if (!preview || !outcome || preview->ConflictCount != 1000 || outcome->Inserted != 1000) {
      state.SkipWithError("preview or commit failed");
      break;
    }
  }
}
BENCHMARK(BM_PreviewAndCommitSheet1000)->Unit(benchmark::kMillisecond);

// A 60-row sheet of a 100-learner class that raises every warning: one ID with a
// letter O for its zero under the learner's name, one a character off a learner the
// sheet leaves out, a learner of another class, and a new learner numbered next.
std::string WarnedSheet60(app::App& app, const std::string& class_name, const std::string& other_class) {
  auto roster = app.GetRoster(class_name);
  auto others = app.GetRoster(other_class);
  if (!roster || !others || roster->size() < 60 || others->empty()) return {};
  std::string text = "StudentID,StudentName,ClassScore,ExamScore\r\n";
  const auto row = [&](const std::string& id, const std::string& name) {
    fmt::format_to(std::back_inserter(text), "{},{},30,50.5\r\n", id, name);
  };
  for (std::size_t i = 0; i < 56; ++i) row((*roster)[i].Student.ID, (*roster)[i].Student.Name);
  std::string mistyped = (*roster)[56].Student.ID;
  mistyped[mistyped.find('0')] = 'O';
  row(mistyped, (*roster)[56].Student.Name);
  row((*roster)[70].Student.ID + "1", "Somebody Else");
  row(others->front().Student.ID, others->front().Student.Name);
  row("RS/99/999", "A New Learner");
  return text;
}

void BM_PreviewSheet60WithWarnings(benchmark::State& state) {
  app::App& app = SchoolApp();
  const auto& classes = bench::ReferenceSchool().classes;
  const std::string sheet = WarnedSheet60(app, classes[3], classes[4]);
  for (auto _ : state) {
    auto preview = app.PreviewImport(sheet, classes[3], "Mathematics");
    if (!preview || preview->Rows.size() != 60 || preview->Warnings.size() < 3) {
      state.SkipWithError(preview ? "wrong rows or warnings" : preview.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK(BM_PreviewSheet60WithWarnings)->Unit(benchmark::kMillisecond);

// The program serving an existing data folder; killed and reaped when dropped.
class Server {
 public:
  explicit Server(const std::string& data_dir) {
    const std::string program = RURO_PROGRAM;
    const char* argv[] = {program.c_str(), "--serve", "--port", "0", "--data-dir", data_dir.c_str(), nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Server() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The announced line, or "" when none comes within five seconds.
  std::string ReadLine() {
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      char buf[256];
      ssize_t n = 0;
      if (poll(&p, 1, 5000) <= 0 || (n = read(out_, buf, sizeof buf)) <= 0) return "";
      line.append(buf, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

void BM_BrowserModeReady(benchmark::State& state) {
  const std::string& data_dir = bench::ReferenceSchool().data_dir;
  static const std::regex kServing(R"(serving at http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]+))");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Server server(data_dir);
    const std::string line = server.ReadLine();
    std::smatch m;
    if (!std::regex_search(line, m, kServing)) {
      state.SkipWithError(("no serving line: " + line).c_str());
      break;
    }
    httplib::Client client("127.0.0.1", std::stoi(m[1].str()));
    auto res = client.Post("/api/call/CurrentTerm", {{"Authorization", "Bearer " + m[2].str()}}, "[]",
                           "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError("first call failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_BrowserModeReady)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
