/*
 * Turns a class list's text into learner rows and row errors, and recognises the spellings of a
 * learner's sex. The header must resolve to column positions before any row is read. For each
 * record the row loop passes on, the ID is first looked up among those seen so far, and only a new
 * or blank ID goes on to the cell checks. Those checks look at one row alone and stop at the first
 * problem.
 */
#include <fmt/core.h>

#include <array>
#include <unordered_map>

#include "base/gofmt.hpp"
#include "importer/detail.hpp"

namespace ruro::importer {

std::optional<std::string> SexCode(std::string_view text) {
  // Folding trims and lower-cases, so the comparisons need only lower-case words: " Girl " gives
  // F.
  const std::string folded = FoldName(text);
  if (folded == "f" || folded == "female" || folded == "girl") return "F";
  if (folded == "m" || folded == "male" || folded == "boy") return "M";
  return std::nullopt;
}

namespace detail {

Result<ClassListColumns> classListColumnIndex(const Record& header) {
  // Same order as the members of ClassListColumns, which are filled by position below.
  static constexpr std::array<std::string_view, 5> kRequired{"studentid", "studentname", "sex", "age",
                                                             "housesection"};
  auto found = findColumns(header, kRequired, "StudentID, StudentName, Sex, Age, HouseSection");
  if (!found) return Fail(found.error());
  const std::vector<std::size_t>& at = *found;
  return ClassListColumns{at[0], at[1], at[2], at[3], at[4]};
}

std::expected<ParsedLearnerRow, RowError> parseLearnerRow(const Record& record,
                                                          const ClassListColumns& columns, std::int64_t row) {
  ParsedLearnerRow parsed;
  parsed.Row = row;
  parsed.StudentID = trimSpace(cellAt(record, columns.id));
  if (parsed.StudentID.empty()) return std::unexpected(RowError{row, "StudentID is required"});
  parsed.StudentName = trimSpace(cellAt(record, columns.name));
  if (parsed.StudentName.empty()) return std::unexpected(RowError{row, "StudentName is required"});

  // A blank cell skips the check and leaves Sex as std::nullopt, which differs from a refused
  // value; Age and HouseSection work the same way.
  if (const std::string_view sex = trimSpace(cellAt(record, columns.sex)); !sex.empty()) {
    parsed.Sex = SexCode(sex);
    if (!parsed.Sex) {
      return std::unexpected(RowError{
          row,
          cellProblem("Sex", sex,
                      fmt::format("{} is not F or M (Female, Male, Girl and Boy also do)", Quote(sex)))});
    }
  }
  if (const std::string_view age = trimSpace(cellAt(record, columns.age)); !age.empty()) {
    parsed.Age = parseInt(age);
    if (!parsed.Age) {
      return std::unexpected(RowError{
          row, cellProblem("Age", age, fmt::format("{} is not a whole number of years", Quote(age)))});
    }
    // Both limits are accepted. A typed 0 is refused here even though 0 stands for an unrecorded
    // age; leaving the cell blank is how a sheet says nothing about age.
    if (*parsed.Age < kMinAge || *parsed.Age > kMaxAge) {
      return std::unexpected(
          RowError{row, fmt::format("Age: {} is not between {} and {}", *parsed.Age, kMinAge, kMaxAge)});
    }
  }
  if (const std::string_view house = trimSpace(cellAt(record, columns.house)); !house.empty()) {
    // Counted in characters, not bytes, so accented letters don't shorten the allowance.
    if (CharacterCount(house) > kMaxHouseLength) {
      return std::unexpected(
          RowError{row, fmt::format("HouseSection: longer than {} characters", kMaxHouseLength)});
    }
    parsed.HouseSection = std::string(house);
  }
  return parsed;
}

}  // namespace detail

Result<ClassList> ParseClassList(std::string_view text) {
  CsvReader reader(detail::skipByteOrderMark(text));
  auto header = detail::readHeader(reader);
  if (!header) return Fail(header.error());
  auto columns = detail::classListColumnIndex(*header);
  if (!columns) return Fail(columns.error());

  ClassList list;
  // Where each ID was first listed, refused rows included: a learner is listed once.
  std::unordered_map<std::string, std::int64_t> first_row;
  detail::readRows(
      reader, list.rows, list.errors,
      [&](const detail::Record& record, std::int64_t row) -> std::expected<ParsedLearnerRow, RowError> {
        // Trimmed exactly as parseLearnerRow trims it, so "A1" and " A1 " count as the same
        // learner. Blank IDs are left out of the map and get the "is required" message instead.
        const std::string id(detail::trimSpace(detail::cellAt(record, columns->id)));
        if (!id.empty()) {
          // try_emplace keeps the number already stored, so with an ID on rows 2, 5 and 9, both
          // later rows point back to row 2.
          const auto [at, added] = first_row.try_emplace(id, row);
          if (!added) {
            return std::unexpected(
                RowError{row, fmt::format("StudentID {} is already listed on row {}; list each learner once",
                                          Quote(id), at->second)});
          }
        }
        return detail::parseLearnerRow(record, *columns, row);
      });
  return list;
}

}  // namespace ruro::importer
