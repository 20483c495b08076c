/*
 * Reads and writes learners in the students table, singly, by class, by a list of ids or in bulk.
 * Methods hold mu_ whenever they use the shared conn_, and hand failures back as a Result whose
 * text names the operation. Reads pick kStudentColumns and turn rows into models::Student through
 * ScanStudent, apart from the id check, which needs one column. The two bulk writes run inside a
 * Transaction, so their changes last only if the closing Commit is reached.
 */
#include <fmt/core.h>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"
#include "store/statements.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;
using detail::Transaction;

namespace {

// The order here must match the order in which ScanStudent passes its fields to Scan, so change
// both together. The left_* columns that PromoteStudents writes are not among them, so a loaded
// Student does not show that the learner has left.
constexpr const char* kStudentColumns = "id, name, class, sex, age, house_section, photo_path";

Result<void> ScanStudent(const Statement& row, models::Student& s) {
  return row.Scan(s.ID, s.Name, s.Class, s.Sex, s.Age, s.HouseSection, s.PhotoPath);
}

// A learner's details: the class and the photo are not among them.
constexpr const char* kUpdateDetails =
    "UPDATE students SET name = ?, sex = ?, age = ?, house_section = ? WHERE id = ?";

// Values for kUpdateDetails in the order of its placeholders; the ID comes last because it fills
// the WHERE clause. Class and PhotoPath of s are ignored.
std::vector<detail::Value> DetailValues(const models::Student& s) {
  return {s.Name, s.Sex, s.Age, s.HouseSection, s.ID};
}

// Gives one bind value per text in the same order, to pair with Placeholders(ids.size()) in the IN
// queries.
std::vector<detail::Value> TextValues(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

Result<void> DB::UpsertStudentIdentity(const std::string& id, const std::string& name,
                                       const std::string& class_name) {
  std::lock_guard lock(mu_);
  auto upsert = Statement::Prepare(conn_, detail::kUpsertIdentity);
  // The result of Prepare goes into Exec unchecked, so this test is the one place where a failure
  // of either step is reported.
  if (auto r = detail::Exec(upsert, {id, name, class_name}); !r) {
    return Wrap(fmt::format("upsert student {}", Quote(id)), r.error());
  }
  return {};
}

// Writes all seven columns, so a caller must pass a complete Student: an empty PhotoPath here
// replaces a stored one. On a conflict the row is updated in place, which leaves columns not named
// in the statement, such as left_kind, as they were.
Result<void> DB::SaveStudent(const models::Student& s) {
  std::lock_guard lock(mu_);
  auto upsert = Statement::Prepare(
      conn_,
      "INSERT INTO students (id, name, class, sex, age, house_section, photo_path) VALUES (?, ?, ?, ?, ?, ?, "
      "?) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, class = excluded.class, sex = excluded.sex, "
      "age = excluded.age, house_section = excluded.house_section, photo_path = excluded.photo_path");
  if (auto r = detail::Exec(upsert, {s.ID, s.Name, s.Class, s.Sex, s.Age, s.HouseSection, s.PhotoPath}); !r) {
    return Wrap(fmt::format("save student {}", Quote(s.ID)), r.error());
  }
  return {};
}

// The outer Result tells whether the read worked, the inner optional whether a row had this id.
Result<std::optional<models::Student>> DB::GetStudent(const std::string& id) {
  std::lock_guard lock(mu_);
  const std::string phrase = fmt::format("load student {}", Quote(id));
  auto rows = Rows::Query(conn_, fmt::format("SELECT {} FROM students WHERE id = ?", kStudentColumns), {id});
  if (!rows) return Wrap(phrase, rows.error());
  auto student = rows->ReadFirst<models::Student>(ScanStudent);
  if (!student) return Wrap(phrase, student.error());
  return *student;
}

// Returns the subset of ids that have a row. A repeated id is harmless, since IN matches a row
// once and the result is a set. Each id uses one bound parameter, so SQLite's limit on parameters
// per statement bounds the length of the list.
Result<IDSet> DB::ExistingStudentIDs(const std::vector<std::string>& ids) {
  IDSet found;
  if (ids.empty()) return found;
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(
      conn_, fmt::format("SELECT id FROM students WHERE id IN ({})", detail::Placeholders(ids.size())),
      TextValues(ids));
  if (!rows) return Wrap("check existing students", rows.error());
  auto done = rows->ForEach("scan existing student id", [&](const Statement& row) -> Result<void> {
    std::string id;
    if (auto r = row.Scan(id); !r) return r;
    found.insert(std::move(id));
    return {};
  });
  // ForEach was already given a phrase for its errors, so this one is passed on without a second
  // wrapping.
  if (!done) return Fail(done.error());
  return found;
}

// Ids without a row are simply absent from the map, so the result can be smaller than the list;
// the caller has to look for gaps.
Result<std::unordered_map<std::string, models::Student>> DB::GetStudentsByIDs(
    const std::vector<std::string>& ids) {
  std::unordered_map<std::string, models::Student> students;
  if (ids.empty()) return students;
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(conn_,
                          fmt::format("SELECT {} FROM students WHERE id IN ({})", kStudentColumns,
                                      detail::Placeholders(ids.size())),
                          TextValues(ids));
  if (!rows) return Wrap("get students by ids", rows.error());
  auto done = rows->ForEach("scan student", [&](const Statement& row) -> Result<void> {
    models::Student s;
    if (auto r = ScanStudent(row, s); !r) return r;
    // The key is copied out first because s, its ID included, is moved into the map by the same
    // call.
    std::string key = s.ID;
    students.insert_or_assign(std::move(key), std::move(s));
    return {};
  });
  if (!done) return Fail(done.error());
  return students;
}

// Gives each learner in moves (id to new class) that class and marks those in completed as having
// left on date, as one unit. A completed learner keeps the class on record. An id without a row
// changes nothing and raises no error, because the number of changed rows is not looked at.
Result<void> DB::PromoteStudents(const std::unordered_map<std::string, std::string>& moves,
                                 const std::vector<std::string>& completed, const std::string& date) {
  if (moves.empty() && completed.empty()) return {};
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin promotion transaction", tx.error());
  auto update = Statement::Prepare(conn_, "UPDATE students SET class = ? WHERE id = ?");
  if (!update) return Wrap("prepare promotion statement", update.error());
  // The map's iteration order does not matter, since each id occurs once and touches only its own
  // row.
  for (const auto& [id, class_name] : moves) {
    if (auto r = update->Exec({class_name, id}); !r) {
      return Wrap(fmt::format("promote student {}", Quote(id)), r.error());
    }
  }
  if (!completed.empty()) {
    // The term recorded is the one with the highest rowid, whether or not it is flagged current.
    // With no terms the subquery yields NULL, and COALESCE turns that into empty text.
    auto complete =
        Statement::Prepare(conn_,
                           "UPDATE students SET left_kind = 'completed', left_date = ?, left_after_term = "
                           "COALESCE((SELECT key FROM terms ORDER BY rowid DESC LIMIT 1), '') WHERE id = ?");
    for (const auto& id : completed) {
      if (auto r = detail::Exec(complete, {date, id}); !r) {
        return Wrap(fmt::format("record completion of student {}", Quote(id)), r.error());
      }
    }
  }
  // The error returns above leave tx uncommitted, so a failure on the last learner also undoes the
  // moves made before it.
  return tx->Commit();
}

Result<std::vector<models::Student>> DB::ListStudentsByClass(const std::string& class_name) {
  std::lock_guard lock(mu_);
  // The default collation compares bytes: upper-case names come before lower-case ones.
  auto rows = Rows::Query(
      conn_, fmt::format("SELECT {} FROM students WHERE class = ? ORDER BY name, id", kStudentColumns),
      {class_name});
  if (!rows) return Wrap(fmt::format("list students in class {}", Quote(class_name)), rows.error());
  return rows->ReadAll<models::Student>("scan student", ScanStudent);
}

Result<bool> DB::UpdateStudentDetails(const models::Student& student) {
  std::lock_guard lock(mu_);
  auto update = Statement::Prepare(conn_, kUpdateDetails);
  if (auto r = detail::Exec(update, DetailValues(student)); !r) {
    return Wrap(fmt::format("update student {}", Quote(student.ID)), r.error());
  }
  // False means that no row has this ID. SQLite counts matched rows, so saving details identical
  // to the stored ones still gives true.
  return update->Changes() > 0;
}

// Adds new learners and updates the details of known ones, all or nothing. An ID in added that
// already exists breaks the insert and with it the whole call. For entries in updated the Class is
// not written, and an ID without a row is passed over silently.
Result<void> DB::SaveClassList(const std::vector<models::Student>& added,
                               const std::vector<models::Student>& updated) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin class list transaction", tx.error());
  if (!added.empty()) {
    // Prepared once and run for every learner in the list. No photo column is named, so a
    // PhotoPath set on an added learner is not stored.
    auto insert = Statement::Prepare(
        conn_, "INSERT INTO students (id, name, class, sex, age, house_section) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& s : added) {
      if (auto r = detail::Exec(insert, {s.ID, s.Name, s.Class, s.Sex, s.Age, s.HouseSection}); !r) {
        return Wrap(fmt::format("add student {}", Quote(s.ID)), r.error());
      }
    }
  }
  if (!updated.empty()) {
    auto update = Statement::Prepare(conn_, kUpdateDetails);
    for (const auto& s : updated) {
      if (auto r = detail::Exec(update, DetailValues(s)); !r) {
        return Wrap(fmt::format("update student {}", Quote(s.ID)), r.error());
      }
    }
  }
  return tx->Commit();
}

Result<std::vector<models::Student>> DB::ListStudents() {
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(conn_, fmt::format("SELECT {} FROM students ORDER BY id", kStudentColumns), {});
  if (!rows) return Wrap("list students", rows.error());
  return rows->ReadAll<models::Student>("scan student", ScanStudent);
}

}  // namespace ruro::store
