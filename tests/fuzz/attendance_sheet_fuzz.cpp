// Feeds arbitrary bytes to the attendance sheet parser and checks what it promises: no
// crash, 0 ≤ DaysPresent ≤ TotalSchoolDays, trimmed non-empty IDs, row numbers rising
// from 2.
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
  auto sheet = ParseAttendance(text);
  if (!sheet) {
    Check(!sheet.error().message().empty());
    return 0;
  }
  for (const ParsedAttendanceRow& row : sheet->rows) {
    Check(!row.StudentID.empty() && detail::trimSpace(row.StudentID) == row.StudentID);
    Check(row.DaysPresent >= 0 && row.DaysPresent <= row.TotalSchoolDays);
  }
  std::int64_t last = 1;
  for (const RowError& error : sheet->errors) {
    Check(error.Row > last && !error.Message.empty());
    last = error.Row;
  }
  return 0;
}
