#include "importer/csv_reader.hpp"

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "importer/text.hpp"

namespace ruro::importer {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

Error parseError(int start_line, int line, int column, std::string_view what) {
  if (start_line != line) {
    return Error(fmt::format("record on line {}; parse error on line {}, column {}: {}", start_line, line,
                             column, what));
  }
  return Error(fmt::format("parse error on line {}, column {}: {}", line, column, what));
}

// Bytes of white space at the start of text, as Go's unicode.IsSpace sees runes.
std::size_t leadingSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Rune r = utf8::Decode(text, i);
    if (!detail::isSpace(r.value)) break;
    i += r.size;
  }
  return i;
}

}  // namespace

CsvReader::Line CsvReader::readLine() {
  ++line_number_;
  if (pos_ >= text_.size()) return {};
  const std::size_t nl = text_.find('\n', pos_);
  Line line;
  if (nl == std::string_view::npos) {
    line.body = text_.substr(pos_);
    pos_ = text_.size();
    // A carriage return just before the end of the text is dropped, as at a line end.
    if (line.body.ends_with('\r')) line.body.remove_suffix(1);
  } else {
    line.body = text_.substr(pos_, nl - pos_);
    line.newline = true;
    pos_ = nl + 1;
    if (line.body.ends_with('\r')) line.body.remove_suffix(1);
  }
  return line;
}

std::optional<Result<std::vector<std::string>>> CsvReader::Read() {
  Line line;
  do {
    if (pos_ >= text_.size()) {
      ++line_number_;
      return std::nullopt;
    }
    line = readLine();
  } while (line.body.empty());  // empty lines are no records

  const int record_line = line_number_;
  int column = 1;
  std::vector<std::string> fields;
  std::optional<Error> error;

  for (;;) {  // one field per turn
    const std::size_t space = leadingSpace(line.body);
    if (space == line.body.size() && line.newline) {
      // Nothing but white space up to the line end: the end counts as space too.
      column += static_cast<int>(space);
      line = Line{};
    } else {
      line.body.remove_prefix(space);
      column += static_cast<int>(space);
    }

    if (line.body.empty() || line.body.front() != '"') {
      const std::size_t comma = line.body.find(',');
      const std::string_view field = line.body.substr(0, comma);
      if (const std::size_t quote = field.find('"'); quote != std::string_view::npos) {
        error = parseError(record_line, line_number_, column + static_cast<int>(quote), kBareQuote);
        break;
      }
      fields.emplace_back(field);
      if (comma == std::string_view::npos) break;
      line.body.remove_prefix(comma + 1);
      column += static_cast<int>(comma + 1);
      continue;
    }

    // Quoted field, possibly over several lines.
    line.body.remove_prefix(1);
    column += 1;
    int field_line = line_number_;  // the line the field has reached
    std::string field;
    bool next_field = false;
    for (;;) {
      const std::size_t quote = line.body.find('"');
      if (quote != std::string_view::npos) {
        field.append(line.body.substr(0, quote));
        line.body.remove_prefix(quote + 1);
        column += static_cast<int>(quote + 1);
        if (!line.body.empty() && line.body.front() == '"') {
          field.push_back('"');
          line.body.remove_prefix(1);
          column += 1;
          continue;
        }
        if (!line.body.empty() && line.body.front() == ',') {
          line.body.remove_prefix(1);
          column += 1;
          next_field = true;
          break;
        }
        if (line.body.empty()) break;  // closing quote at the line end
        error = parseError(record_line, line_number_, column - 1, kQuote);
        break;
      }
      if (!line.empty()) {
        // The field goes on past this line.
        field.append(line.body);
        if (line.newline) field.push_back('\n');
        column += static_cast<int>(line.body.size()) + (line.newline ? 1 : 0);
        line = readLine();
        if (!line.empty()) {
          ++field_line;
          column = 1;
        }
        continue;
      }
      // The text ended inside the quotes.
      error = parseError(record_line, field_line, column, kQuote);
      break;
    }
    if (error) break;
    fields.push_back(std::move(field));
    if (!next_field) break;
  }

  if (field_count_ == 0) {
    field_count_ = fields.size();
  } else if (!error && fields.size() != field_count_) {
    error = Error(fmt::format("record on line {}: wrong number of fields", record_line));
  }
  if (error) return Result<std::vector<std::string>>(std::unexpected(std::move(*error)));
  return Result<std::vector<std::string>>(std::move(fields));
}

}  // namespace ruro::importer
