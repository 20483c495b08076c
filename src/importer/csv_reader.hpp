// A CsvReader splits comma-separated text into records, one call per record, with the
// rules the sheet importers promise teachers: RFC 4180 double quotes (a quoted field may
// hold commas, line breaks and "" for one quote), leading white space of every field
// skipped (also before an opening quote), no comment lines, completely empty lines
// skipped, LF or CRLF line ends (CRLF inside a quoted field reads as LF), and the first
// record's field count required of every later one. Its error texts reach the user and
// read exactly like those of Go's encoding/csv. A bad record never stops reading: the
// next call goes on with the line after the one where the fault was found.
// Not safe to share between threads; the text must outlive the reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace ruro::importer {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record. std::nullopt once the text holds no more records. An Error when
  // the record cannot be read, with texts such as
  //   "record on line 3: wrong number of fields"
  //   "parse error on line 2, column 5: bare \" in non-quoted-field"
  //   "record on line 2; parse error on line 4, column 3: extraneous or missing \" in quoted-field"
  // (lines of the text and 1-based byte columns). Otherwise the record's fields.
  std::optional<Result<std::vector<std::string>>> Read();

 private:
  // One line of the text without its line end; newline tells whether it had one.
  struct Line {
    std::string_view body;
    bool newline = false;
    bool empty() const { return body.empty() && !newline; }
  };

  Line readLine();

  std::string_view text_;
  std::size_t pos_ = 0;          // first byte not yet read
  int line_number_ = 0;          // lines read so far
  std::size_t field_count_ = 0;  // fields of the first record; 0 until it is read
};

}  // namespace ruro::importer
