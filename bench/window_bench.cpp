// The desktop window: from starting the program to the page's first paint (the
// page says "ready" once the shell and the first view are drawn; budget 600 ms),
// on a fresh data folder and on one that exists; and the bytes the embedded page
// files add to the program (budget 1 MB). Needs a display and, as on a real
// desktop, a session bus (without one GLib spends ~200 ms failing to start one):
//   xvfb-run -a dbus-run-session build/release/bench/window_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/page_files.hpp"

namespace {

namespace fs = std::filesystem;

// Starts the window on data_dir and waits for its "ready" line and its exit; the
// seconds from start to that line, or a negative number when none came.
double StartToReady(const std::string& data_dir) {
  const auto begin = std::chrono::steady_clock::now();
  const std::string program = RURO_PROGRAM;
  const char* argv[] = {program.c_str(), "--exit-when-ready", "--data-dir", data_dir.c_str(), nullptr};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  while (seen.find("ready\n") == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    char buf[64];
    ssize_t n = 0;
    if (poll(&p, 1, 20000) <= 0 || (n = read(out[0], buf, sizeof buf)) <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen.find("ready\n") != std::string::npos ? seconds : -1;
}

void WindowFirstPaint(benchmark::State& state, bool fresh) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const fs::path root = fs::temp_directory_path() / fmt::format("ruro-window-bench-{}", getpid());
  const std::string data = (root / "data").string();
  if (!fresh && StartToReady(data) < 0) state.SkipWithError("the window did not start");
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      fs::remove_all(root);
      state.ResumeTiming();
    }
    const double seconds = StartToReady(data);
    if (seconds < 0) {
      state.SkipWithError("the window did not report ready");
      break;
    }
    state.SetIterationTime(seconds);
  }
  fs::remove_all(root);
}

void EmbeddedPageBytes(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& f : ruro::shell::EmbeddedFiles()) bytes += f.bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["files"] = static_cast<double>(ruro::shell::EmbeddedFiles().size());
}

}  // namespace

BENCHMARK_CAPTURE(WindowFirstPaint, fresh_data_folder, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(WindowFirstPaint, existing_data_folder, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(EmbeddedPageBytes);
