/*
 * Supplies the steps between raw CSV text and checked rows: reading the header, locating columns,
 * fetching cells and wording errors. Header cells and callers of FoldName share one folding, trim
 * then lower-case, so names match regardless of case and surrounding white space.
 */
#include <fmt/core.h>

#include "base/utf8.hpp"
#include "importer/detail.hpp"

namespace ruro::importer {

std::string RowError::Text() const {
  return fmt::format("row {}: {}", Row, Message);
}

std::string FoldName(std::string_view text) {
  return detail::toLower(detail::trimSpace(text));
}

std::string Trim(std::string_view text) {
  return std::string(detail::trimSpace(text));
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  // Counts code points, not bytes or visible glyphs: a letter followed by a combining mark counts
  // as two.
  for (std::size_t i = 0; i < text.size(); i += utf8::Decode(text, i).size) ++n;
  return n;
}

namespace detail {

std::string cellProblem(std::string_view column, std::string_view cell, std::string_view problem) {
  // A leading '=' replaces whatever problem was passed in, since the advice to save the file again
  // helps more than "is not a number".
  if (cell.starts_with('=')) {
    return fmt::format(
        "the {} cell holds a formula without a saved value; open the file in Excel or Calc and save it again",
        column);
  }
  return fmt::format("{}: {}", column, problem);
}

std::string_view skipByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

std::string normalizeHeader(std::string_view cell) {
  return FoldName(cell);
}

Result<std::vector<std::size_t>> findColumns(const Record& header, std::span<const std::string_view> required,
                                             std::string_view expected) {
  std::vector<std::string> names;
  names.reserve(header.size());
  for (const std::string& cell : header) names.push_back(normalizeHeader(cell));

  std::vector<std::size_t> positions;
  std::string missing;
  for (const std::string_view name : required) {
    // names.size() stands for "not found". It may enter positions, but then missing is not empty
    // and the list is never returned.
    std::size_t found = names.size();
    // Scans from the right, so the last of duplicate headers wins: with ClassScore at 0 and 2, the
    // result is 2.
    for (std::size_t i = names.size(); i-- > 0;) {
      if (names[i] == name) {
        found = i;
        break;
      }
    }
    if (found == names.size()) {
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
    positions.push_back(found);
  }
  if (!missing.empty()) {
    return Fail(fmt::format("CSV is missing required column(s): {} (expected {})", missing, expected));
  }
  return positions;
}

// The view borrows from record, which must outlive it.
std::string_view cellAt(const Record& record, std::size_t index) {
  return index < record.size() ? std::string_view(record[index]) : std::string_view();
}

Result<Record> readHeader(CsvReader& reader) {
  auto header = reader.Read();
  // Two layers: an empty result means there was no record at all, an inner error means that
  // reading one failed.
  if (!header) return Fail("CSV is empty");
  if (!*header) return Wrap("read header row", header->error());
  return std::move(**header);
}

}  // namespace detail
}  // namespace ruro::importer
