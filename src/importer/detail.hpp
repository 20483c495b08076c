// Inner steps of the sheet importers, shared by both sheets and open to the tests.
// Nothing outside src/importer and its tests includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "importer/csv_reader.hpp"
#include "importer/importer.hpp"
#include "importer/text.hpp"

namespace ruro::importer::detail {

using Record = std::vector<std::string>;

// text without one leading UTF-8 byte-order mark.
std::string_view skipByteOrderMark(std::string_view text);

// A header cell as it is matched: white space trimmed at both ends, lower-cased.
std::string normalizeHeader(std::string_view cell);

// The position of each required name among the header cells (compared by
// normalizeHeader; of equal cells the rightmost wins). Fails with "CSV is missing
// required column(s): <absent names joined by ", "> (expected <expected>)".
Result<std::vector<std::size_t>> findColumns(const Record& header, std::span<const std::string_view> required,
                                             std::string_view expected);

// The cell at index, or "" past the end of the record.
std::string_view cellAt(const Record& record, std::size_t index);

// The first record: "CSV is empty" when there is none, "read header row: ..." when
// the reader refuses it.
Result<Record> readHeader(CsvReader& reader);

// The row message for a refused cell of column: "<column>: <problem>", or, for a
// formula a program saved without its value ("=SUM(B2:C2)"), how to get the value.
std::string cellProblem(std::string_view column, std::string_view cell, std::string_view problem);

// Reads the records after the header to the end. A record the reader refuses becomes
// the RowError "could not parse row: <reader message>"; a record whose every cell is
// blank is skipped; any other is checked by parse_row(record, number), which gives
// either a row for rows or a RowError for errors. Every record read takes the next
// number, from 2.
template <class Row, class ParseRow>
void readRows(CsvReader& reader, std::vector<Row>& rows, std::vector<RowError>& errors,
              ParseRow&& parse_row) {
  std::int64_t number = 1;
  while (auto record = reader.Read()) {
    ++number;
    if (!*record) {
      errors.push_back(RowError{number, "could not parse row: " + record->error().message()});
      continue;
    }
    bool blank = true;
    for (const std::string& cell : **record) {
      if (!trimSpace(cell).empty()) {
        blank = false;
        break;
      }
    }
    if (blank) continue;
    auto parsed = parse_row(**record, number);
    if (parsed) {
      rows.push_back(std::move(*parsed));
    } else {
      errors.push_back(std::move(parsed.error()));
    }
  }
}

// Score sheet.

struct ScoreColumns {
  std::size_t id, name, class_score, exam_score;
};

Result<ScoreColumns> columnIndex(const Record& header);

// The cell's score: "is required" when empty, "\"abc\" is not a number" when it is not
// a number (NaN included), "-1 cannot be negative", "40.5 exceeds the configured
// maximum of 40". The text is expected trimmed. The value is finite on success.
Result<double> parseScore(std::string_view text, double max);

std::expected<ParsedRow, RowError> parseRow(const Record& record, const ScoreColumns& columns,
                                            std::int64_t row, double class_score_max, double exam_score_max);

// Attendance sheet.

struct AttendanceColumns {
  std::size_t id, days_present, school_days;
};

Result<AttendanceColumns> attendanceColumnIndex(const Record& header);

// "is required", "\"5.5\" is not a whole number" or "-2 cannot be negative".
Result<std::int64_t> parseNonNegativeInt(std::string_view text);

std::expected<ParsedAttendanceRow, RowError> parseAttendanceRow(const Record& record,
                                                                const AttendanceColumns& columns,
                                                                std::int64_t row);

// Class list.

struct ClassListColumns {
  std::size_t id, name, sex, age, house;
};

Result<ClassListColumns> classListColumnIndex(const Record& header);

// A learner row's checks but for duplicate IDs, which need the whole sheet.
std::expected<ParsedLearnerRow, RowError> parseLearnerRow(const Record& record,
                                                          const ClassListColumns& columns, std::int64_t row);

}  // namespace ruro::importer::detail
