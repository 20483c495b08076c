/*
 * Turns CSV text of student scores into typed rows and row errors, and applies the same cell
 * checks to a single row given as separate values. Parse reads the header first, maps the four
 * required columns to positions, then hands readRows a callback that checks each record through
 * parseRow. A bad header fails the whole call, while a refused row becomes a RowError carrying its
 * row number. CheckScoreRow needs no header, because it builds its record in a fixed column order.
 */
#include <fmt/core.h>

#include <array>
#include <cmath>

#include "base/gofmt.hpp"
#include "importer/detail.hpp"

namespace ruro::importer {
namespace detail {

Result<ScoreColumns> columnIndex(const Record& header) {
  // Spelled in lower case because findColumns compares these names with folded header cells; a
  // capital here would never match.
  static constexpr std::array<std::string_view, 4> kRequired{"studentid", "studentname", "classscore",
                                                             "examscore"};
  auto found = findColumns(header, kRequired, "StudentID, StudentName, ClassScore, ExamScore");
  if (!found) return Fail(found.error());
  const std::vector<std::size_t>& at = *found;
  // Positions come back in the order of kRequired, so the array and these four initializers must
  // change together.
  return ScoreColumns{at[0], at[1], at[2], at[3]};
}

Result<double> parseScore(std::string_view text, double max) {
  if (text.empty()) return Fail("is required");
  const std::optional<double> value = parseFloat(text);
  // parseFloat accepts "nan", and NaN compares false with everything, so neither range test below
  // would stop it.
  if (!value || std::isnan(*value)) return Fail(fmt::format("{} is not a number", Quote(text)));
  if (*value < 0) return Fail(fmt::format("{} cannot be negative", FormatReal(*value)));
  if (*value > max) {
    return Fail(fmt::format("{} exceeds the configured maximum of {}", FormatReal(*value), FormatReal(max)));
  }
  // Only an infinite or NaN maximum lets infinity through; it is no score either.
  if (!std::isfinite(*value)) return Fail(fmt::format("{} is not a number", Quote(text)));
  // A cell of "-0" gets this far because -0.0 < 0 is false; adding 0.0 changes no other value.
  return *value + 0.0;  // -0 is stored as 0
}

// Checks run in the order ID, name, class score, exam score and stop at the first problem, so a
// row reports at most one error. A record too short to hold a column yields an empty cell, which
// is then reported as required.
std::expected<ParsedRow, RowError> parseRow(const Record& record, const ScoreColumns& columns,
                                            std::int64_t row, double class_score_max, double exam_score_max) {
  ParsedRow parsed;
  parsed.StudentID = trimSpace(cellAt(record, columns.id));
  if (parsed.StudentID.empty()) return std::unexpected(RowError{row, "StudentID is required"});
  parsed.StudentName = trimSpace(cellAt(record, columns.name));
  if (parsed.StudentName.empty()) return std::unexpected(RowError{row, "StudentName is required"});
  const std::string_view class_cell = trimSpace(cellAt(record, columns.class_score));
  auto class_score = parseScore(class_cell, class_score_max);
  if (!class_score)
    return std::unexpected(
        RowError{row, cellProblem("ClassScore", class_cell, class_score.error().message())});
  const std::string_view exam_cell = trimSpace(cellAt(record, columns.exam_score));
  auto exam_score = parseScore(exam_cell, exam_score_max);
  if (!exam_score)
    return std::unexpected(RowError{row, cellProblem("ExamScore", exam_cell, exam_score.error().message())});
  parsed.ClassScore = *class_score;
  parsed.ExamScore = *exam_score;
  return parsed;
}

}  // namespace detail

Result<ScoreSheet> Parse(std::string_view text, double class_score_max, double exam_score_max) {
  // The mark is not white space to trimSpace, so left in place it would stick to the first header
  // name and that column would not be found.
  CsvReader reader(detail::skipByteOrderMark(text));
  auto header = detail::readHeader(reader);
  if (!header) return Fail(header.error());
  auto columns = detail::columnIndex(*header);
  if (!columns) return Fail(columns.error());

  ScoreSheet sheet;
  // The callback holds references to locals of this call, so it must not be kept after Parse
  // returns.
  detail::readRows(reader, sheet.rows, sheet.errors, [&](const detail::Record& record, std::int64_t row) {
    return detail::parseRow(record, *columns, row, class_score_max, exam_score_max);
  });
  return sheet;
}

std::expected<ParsedRow, RowError> CheckScoreRow(std::int64_t row, std::string_view student_id,
                                                 std::string_view student_name, std::string_view class_score,
                                                 std::string_view exam_score, double class_score_max,
                                                 double exam_score_max) {
  const detail::Record record{std::string(student_id), std::string(student_name), std::string(class_score),
                              std::string(exam_score)};
  // The indices 0 to 3 follow the order in which the record above is filled.
  return detail::parseRow(record, detail::ScoreColumns{0, 1, 2, 3}, row, class_score_max, exam_score_max);
}

}  // namespace ruro::importer
