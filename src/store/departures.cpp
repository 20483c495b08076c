// Learners who left the school or completed it, and which terms still hold them.
#include <fmt/core.h>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;

namespace {

// A departure recorded with the newest term on file belongs to that term and every
// earlier one; a term created later, or no term at all, no longer holds the learner.
constexpr const char* kDepartureColumns =
    "s.id, s.name, s.class, s.sex, s.age, s.house_section, s.photo_path, s.left_kind, s.left_date, "
    "COALESCE(t.rowid <= a.rowid, 0) FROM students s "
    "LEFT JOIN terms a ON a.key = s.left_after_term LEFT JOIN terms t ON t.key = ? "
    "WHERE s.left_kind <> ''";

// Fills one learner from a row of kDepartureColumns, by position, so the targets must keep the
// order of that list. The last column is the computed 0 or 1: for a learner who left after the
// term with rowid 3, asking about rowid 2 gives 1 and rowid 4 gives 0.
Result<void> ScanDeparted(const Statement& row, DepartedStudent& d) {
  models::Student& s = d.student;
  return row.Scan(s.ID, s.Name, s.Class, s.Sex, s.Age, s.HouseSection, s.PhotoPath, d.departure.Kind,
                  d.departure.Date, d.departure.InTerm);
}

}  // namespace

Result<bool> DB::SetDeparture(const std::string& id, const std::string& kind, const std::string& date) {
  std::lock_guard lock(mu_);
  // An empty kind clears the departure and its term together, while the date is stored as passed.
  // Otherwise the term with the highest rowid is noted, or '' when there are no terms yet. ?1
  // stands in two places, so three values fill the statement.
  auto update = Statement::Prepare(
      conn_,
      "UPDATE students SET left_kind = ?1, left_date = ?2, left_after_term = CASE WHEN ?1 = '' THEN '' "
      "ELSE COALESCE((SELECT key FROM terms ORDER BY rowid DESC LIMIT 1), '') END WHERE id = ?3");
  if (auto r = detail::Exec(update, {kind, date, id}); !r) {
    return Wrap(fmt::format("record departure of student {}", Quote(id)), r.error());
  }
  // SQLite counts the rows the WHERE matched, even if their values stay the same, so false means
  // that no student has this id.
  return update->Changes() > 0;
}

Result<std::unordered_map<std::string, Departure>> DB::Departures(const std::vector<std::string>& ids,
                                                                  const std::string& term_key) {
  std::unordered_map<std::string, Departure> found;
  // Without ids the IN list would have no placeholders, so the answer is given before a query is
  // built.
  if (ids.empty()) return found;
  std::lock_guard lock(mu_);
  // The term key goes first because its placeholder sits in the join, ahead of the IN list.
  std::vector<detail::Value> args{term_key};
  args.insert(args.end(), ids.begin(), ids.end());
  auto rows = Rows::Query(
      conn_, fmt::format("SELECT {} AND s.id IN ({})", kDepartureColumns, detail::Placeholders(ids.size())),
      args);
  if (!rows) return Wrap("load departures", rows.error());
  auto done = rows->ForEach("scan departure", [&](const Statement& row) -> Result<void> {
    DepartedStudent d;
    if (auto r = ScanDeparted(row, d); !r) return r;
    // A learner without a departure gets no entry, since the query skips rows with an empty
    // left_kind.
    found.insert_or_assign(std::move(d.student.ID), std::move(d.departure));
    return {};
  });
  if (!done) return Fail(done.error());
  return found;
}

Result<std::vector<DepartedStudent>> DB::DeparturesInClass(const std::string& class_name,
                                                           const std::string& term_key) {
  std::lock_guard lock(mu_);
  auto rows =
      Rows::Query(conn_, fmt::format("SELECT {} AND s.class = ? ORDER BY s.name, s.id", kDepartureColumns),
                  {term_key, class_name});
  if (!rows) return Wrap(fmt::format("list departures in class {}", Quote(class_name)), rows.error());
  return rows->ReadAll<DepartedStudent>("scan departure", ScanDeparted);
}

}  // namespace ruro::store
