// Feeds arbitrary bytes to the score sheet parser and checks what it promises: no
// crash, no non-finite or out-of-range score, trimmed non-empty IDs and names, row
// numbers rising from 2, and nothing but the error when the sheet fails.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "importer/importer.hpp"
#include "importer/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ruro::importer;
  using ruro::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr double kClassMax = 40;
  constexpr double kExamMax = 60;
  auto sheet = Parse(text, kClassMax, kExamMax);
  if (!sheet) {
    Check(!sheet.error().message().empty());
    return 0;
  }
  for (const ParsedRow& row : sheet->rows) {
    Check(!row.StudentID.empty() && detail::trimSpace(row.StudentID) == row.StudentID);
    Check(!row.StudentName.empty() && detail::trimSpace(row.StudentName) == row.StudentName);
    Check(std::isfinite(row.ClassScore) && row.ClassScore >= 0 && row.ClassScore <= kClassMax);
    Check(std::isfinite(row.ExamScore) && row.ExamScore >= 0 && row.ExamScore <= kExamMax);
  }
  std::int64_t last = 1;
  for (const RowError& error : sheet->errors) {
    Check(error.Row > last && !error.Message.empty());
    last = error.Row;
  }
  return 0;
}
