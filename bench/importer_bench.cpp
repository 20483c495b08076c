// Sheet import speed: Parse of a score sheet of 1,000 rows (one class-subject sheet of
// a large school, budget 2 ms median) and of 20,000 rows, which must cost no more per
// row. Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <string>

#include "importer/importer.hpp"

namespace {

// A sheet as teachers fill it: slashed IDs, names of two or three words, half marks,
// a quoted name with a comma now and then.
std::string ScoreSheetText(int rows) {
  std::string text = "StudentID,StudentName,ClassScore,ExamScore\r\n";
  for (int i = 0; i < rows; ++i) {
    const double class_score = (i * 7 % 81) / 2.0;
    const double exam_score = (i * 13 % 121) / 2.0;
    if (i % 10 == 0) {
      fmt::format_to(std::back_inserter(text), "AMJ/24/{},\"Mensah, Ama {}\",{},{}\r\n", 1000 + i, i,
                     class_score, exam_score);
    } else {
      fmt::format_to(std::back_inserter(text), "AMJ/24/{},Kofi Owusu Agyeman {},{},{}\r\n", 1000 + i, i,
                     class_score, exam_score);
    }
  }
  return text;
}

void BM_ParseScoreSheet(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = ScoreSheetText(rows);
  for (auto _ : state) {
    auto sheet = ruro::importer::Parse(text, 40, 60);
    if (!sheet || sheet->rows.size() != static_cast<std::size_t>(rows)) {
      state.SkipWithError("sheet did not parse whole");
      break;
    }
    benchmark::DoNotOptimize(sheet);
  }
  state.SetComplexityN(rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseScoreSheet)
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_ParseAttendanceSheet(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string text = "StudentID,DaysPresent,TotalSchoolDays\r\n";
  for (int i = 0; i < rows; ++i)
    fmt::format_to(std::back_inserter(text), "AMJ/24/{},{},64\r\n", 1000 + i, i % 65);
  for (auto _ : state) {
    auto sheet = ruro::importer::ParseAttendance(text);
    benchmark::DoNotOptimize(sheet);
  }
}
BENCHMARK(BM_ParseAttendanceSheet)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
