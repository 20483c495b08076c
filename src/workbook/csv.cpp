/*
 * Writes sheets as CSV text and chooses sheet names that Excel accepts. ToCsv takes a free grid
 * and quotes every field, while WriteCsv fills one of three fixed templates whose columns come
 * from HeaderOf. SheetNames cleans and shortens subject names with Clean and numbers those that
 * clash, comparing them in the folded form of importer::FoldName.
 */
#include <fmt/core.h>

#include <algorithm>

#include "base/gofmt.hpp"
#include "base/utf8.hpp"
#include "importer/importer.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {

namespace {

// A quote inside the field is doubled, so commas, quotes and line breaks survive: 5" pipe is
// written as "5"" pipe".
void AppendQuoted(std::string& out, std::string_view field) {
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The characters Excel refuses in a sheet name.
bool Forbidden(char32_t r) {
  return r == '[' || r == ']' || r == ':' || r == '*' || r == '?' || r == '/' || r == '\\';
}

constexpr std::size_t kMaxNameUnits = 31;  // Excel counts UTF-16 units

// Characters above U+FFFF take a surrogate pair in UTF-16.
std::size_t Utf16Units(char32_t r) {
  return r > 0xFFFF ? 2 : 1;
}

// name with forbidden characters replaced, cut to max_units whole characters.
std::string Clean(std::string_view name, std::size_t max_units) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const utf8::Rune r = utf8::Decode(name, i);
    i += r.size;
    const char32_t c = Forbidden(r.value) ? U'-' : r.value;
    // Tested before appending, so a character is never split: with 30 of 31 units used, an emoji
    // is left out whole and the name ends there. Apostrophes are trimmed only after the cut,
    // because cutting can bring one to the end.
    if (units + Utf16Units(c) > max_units) break;
    units += Utf16Units(c);
    utf8::Append(out, c);
  }
  // Excel refuses a name that starts or ends with an apostrophe.
  while (!out.empty() && out.front() == '\'') out.erase(out.begin());
  while (!out.empty() && out.back() == '\'') out.pop_back();
  return out;
}

std::size_t UnitsOf(std::string_view name) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const utf8::Rune r = utf8::Decode(name, i);
    i += r.size;
    units += Utf16Units(r.value);
  }
  return units;
}

}  // namespace

// Rows without cells are dropped at the top but kept further down, where they become a line of
// empty quoted fields. Short rows are padded to the widest one: rows {}, {a} and {b, c} give
// "a","" and then "b","c".
std::string ToCsv(const Sheet& sheet) {
  std::size_t first = 0;
  while (first < sheet.rows.size() && sheet.rows[first].empty()) ++first;
  std::size_t width = 1;
  for (const auto& row : sheet.rows) width = std::max(width, row.size());
  std::string out;
  for (std::size_t r = first; r < sheet.rows.size(); ++r) {
    const auto& cells = sheet.rows[r];
    for (std::size_t c = 0; c < width; ++c) {
      if (c > 0) out += ',';
      AppendQuoted(out, c < cells.size() ? std::string_view(cells[c]) : std::string_view());
    }
    out += '\n';
  }
  return out;
}

// The lists are static, so the returned reference stays valid. Their order must match the order in
// which WriteCsv writes the cells.
const std::vector<std::string>& HeaderOf(TemplateSheet::Kind kind) {
  static const std::vector<std::string> kScores{"StudentID", "StudentName", "ClassScore", "ExamScore"};
  static const std::vector<std::string> kAttendance{"StudentID", "StudentName", "DaysPresent",
                                                    "TotalSchoolDays"};
  static const std::vector<std::string> kClassList{"StudentID", "StudentName", "Sex", "Age", "HouseSection"};
  switch (kind) {
    case TemplateSheet::Kind::Scores:
      return kScores;
    case TemplateSheet::Kind::Attendance:
      return kAttendance;
    case TemplateSheet::Kind::ClassList:
      break;
  }
  return kClassList;
}

std::string WriteCsv(const TemplateSheet& sheet) {
  // The UTF-8 byte order mark, by which Excel recognises the encoding.
  std::string out = "\xEF\xBB\xBF";
  const auto& header = HeaderOf(sheet.kind);
  for (std::size_t i = 0; i < header.size(); ++i) out += (i > 0 ? "," : "") + header[i];
  out += "\r\n";
  // A missing number becomes an empty cell, which keeps it distinct from a real 0.
  const auto number = [](const std::optional<double>& v) { return v ? FormatReal(*v) : std::string(); };
  for (const auto& row : sheet.rows) {
    AppendQuoted(out, row.id);
    out += ',';
    AppendQuoted(out, row.name);
    if (sheet.kind == TemplateSheet::Kind::ClassList) {
      out += fmt::format(",{},{},", row.sex, number(row.first));
      AppendQuoted(out, row.house);
      out += "\r\n";
    } else {
      out += fmt::format(",{},{}\r\n", number(row.first), number(row.second));
    }
  }
  return out;
}

// Gives one name per subject, in the same order, none equal to another or to a reserved one after
// folding.
std::vector<std::string> SheetNames(const std::vector<std::string>& subjects,
                                    const std::vector<std::string>& reserved) {
  // Excel keeps "History" for its change tracking and repairs a workbook with such a sheet.
  std::vector<std::string> taken{"history"};
  for (const auto& r : reserved) taken.push_back(importer::FoldName(r));
  std::vector<std::string> names;
  for (const auto& subject : subjects) {
    std::string name = Clean(subject, kMaxNameUnits);
    if (name.empty()) name = "Subject";
    for (int n = 2; std::find(taken.begin(), taken.end(), importer::FoldName(name)) != taken.end(); ++n) {
      const std::string suffix = fmt::format(" ({})", n);
      // Cut again from the subject itself, so suffixes do not pile up: a third "Art" becomes "Art
      // (3)". For " (2)" the cut leaves 27 units, and the suffix is plain ASCII, so its byte size
      // equals its units.
      name = Clean(subject, kMaxNameUnits - suffix.size()) + suffix;
      if (UnitsOf(name) > kMaxNameUnits) name = fmt::format("Sheet{}", n);
    }
    taken.push_back(importer::FoldName(name));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace ruro::workbook
