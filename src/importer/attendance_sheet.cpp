/*
 * Turns an attendance sheet's text into accepted rows and row errors. The header is read and
 * resolved to column positions first, and a failure there ends the import with no rows. The shared
 * row loop then hands the remaining non-blank records to the row check, which captures those
 * positions by reference. That check stops at its first problem, so a bad row yields one message.
 */
#include <fmt/core.h>

#include <array>

#include "base/gofmt.hpp"
#include "importer/detail.hpp"

namespace ruro::importer {
namespace detail {

Result<AttendanceColumns> attendanceColumnIndex(const Record& header) {
  // The order here fixes the meaning of at[0], at[1] and at[2] below, so both must change
  // together.
  static constexpr std::array<std::string_view, 3> kRequired{"studentid", "dayspresent", "totalschooldays"};
  auto found = findColumns(header, kRequired, "StudentID, DaysPresent, TotalSchoolDays");
  if (!found) return Fail(found.error());
  const std::vector<std::size_t>& at = *found;
  return AttendanceColumns{at[0], at[1], at[2]};
}

Result<std::int64_t> parseNonNegativeInt(std::string_view text) {
  if (text.empty()) return Fail("is required");
  const std::optional<std::int64_t> value = parseInt(text);
  if (!value) return Fail(fmt::format("{} is not a whole number", Quote(text)));
  // A minus sign is parsed rather than refused as text, so -2 gets this clearer message, while -0
  // passes as 0. A number too big for 64 bits is reported above as not whole.
  if (*value < 0) return Fail(fmt::format("{} cannot be negative", *value));
  return *value;
}

std::expected<ParsedAttendanceRow, RowError> parseAttendanceRow(const Record& record,
                                                                const AttendanceColumns& columns,
                                                                std::int64_t row) {
  ParsedAttendanceRow parsed;
  parsed.StudentID = trimSpace(cellAt(record, columns.id));
  if (parsed.StudentID.empty()) return std::unexpected(RowError{row, "StudentID is required"});
  const std::string_view present_cell = trimSpace(cellAt(record, columns.days_present));
  auto present = parseNonNegativeInt(present_cell);
  if (!present)
    return std::unexpected(
        RowError{row, cellProblem("DaysPresent", present_cell, present.error().message())});
  const std::string_view days_cell = trimSpace(cellAt(record, columns.school_days));
  auto school_days = parseNonNegativeInt(days_cell);
  if (!school_days) {
    return std::unexpected(
        RowError{row, cellProblem("TotalSchoolDays", days_cell, school_days.error().message())});
  }
  // Comparable only once both cells have parsed; equal counts pass, and so does 0 of 0.
  if (*present > *school_days) {
    return std::unexpected(RowError{
        row, fmt::format("DaysPresent ({}) cannot exceed TotalSchoolDays ({})", *present, *school_days)});
  }
  parsed.DaysPresent = *present;
  parsed.TotalSchoolDays = *school_days;
  return parsed;
}

}  // namespace detail

Result<AttendanceSheet> ParseAttendance(std::string_view text) {
  CsvReader reader(detail::skipByteOrderMark(text));
  auto header = detail::readHeader(reader);
  if (!header) return Fail(header.error());
  auto columns = detail::attendanceColumnIndex(*header);
  if (!columns) return Fail(columns.error());

  AttendanceSheet sheet;
  detail::readRows(reader, sheet.rows, sheet.errors, [&](const detail::Record& record, std::int64_t row) {
    return detail::parseAttendanceRow(record, *columns, row);
  });
  return sheet;
}

}  // namespace ruro::importer
