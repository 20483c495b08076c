/*
 * Reads and writes the score_records table. Writes end in CommitSheets, which holds mu_ and one
 * transaction over students, score sheets and attendance, so an import is stored whole or not at
 * all; the other two writers only shape their arguments for it. The readers take mu_ before they
 * touch the connection and copy the rows out before they release it. Those that return records
 * with the full column list share that list and one row reader, whose orders must agree.
 */
#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"
#include "store/statements.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;
using detail::Transaction;

namespace {

// The order counts in two places: CommitSheets binds its values in this order, with source as the
// ninth, and ReadScoreRecords scans by position. A column added or moved here must change in both,
// and the number of placeholders with it.
constexpr const char* kScoreColumns =
    "student_id, class, subject, term_key, class_score, exam_score, imported_by, imported_at";

// Every column but the key is replaced.
constexpr const char* kOverwrite =
    "DO UPDATE SET class = excluded.class, class_score = excluded.class_score, "
    "exam_score = excluded.exam_score, imported_by = excluded.imported_by, imported_at = "
    "excluded.imported_at, source = excluded.source";

// Dereferences rows unchecked, so callers return on a failed query first. Fields are matched by
// position and not by name: class and subject, both texts, could be swapped without any error. A
// NULL in one column fails the whole read.
Result<std::vector<models::ScoreRecord>> ReadScoreRecords(Result<Rows>& rows) {
  return rows->ReadAll<models::ScoreRecord>(
      "scan score record", [](const Statement& row, models::ScoreRecord& r) {
        return row.Scan(r.StudentID, r.Class, r.Subject, r.TermKey, r.ClassScore, r.ExamScore, r.ImportedBy,
                        r.ImportedAt);
      });
}

}  // namespace

// Stores scores alone, with no students or attendance. It takes no lock because CommitSheets,
// further down the chain, does.
Result<models::ImportOutcome> DB::UpsertScoreRecords(const std::vector<models::ScoreRecord>& records,
                                                     bool overwrite) {
  return CommitScoreSheet({}, records, overwrite, "import");
}

Result<models::ImportOutcome> DB::CommitScoreSheet(const std::vector<StudentIdentity>& learners,
                                                   const std::vector<models::ScoreRecord>& records,
                                                   bool overwrite, std::string_view source) {
  // With nothing to store, no transaction is opened and mu_ is not taken.
  if (learners.empty() && records.empty()) return models::ImportOutcome{};
  // The records form one sheet even when the list is empty, so there is exactly one outcome and
  // front() below is valid. The term key argument matters only for attendance, and none is passed.
  auto outcomes = CommitSheets(learners, {records}, {}, "", overwrite, source);
  if (!outcomes) return Fail(outcomes.error());
  return outcomes->front();
}

// Students go first, then scores, then attendance, with the commit last. An early return destroys
// tx, which rolls everything back, so a bad row in the last sheet also undoes the first. The
// result has one outcome for each sheet, at the same index.
Result<std::vector<models::ImportOutcome>> DB::CommitSheets(
    const std::vector<StudentIdentity>& learners, const std::vector<std::vector<models::ScoreRecord>>& sheets,
    const std::vector<models::AttendanceRecord>& attendance, const std::string& term_key, bool overwrite,
    std::string_view source) {
  std::vector<models::ImportOutcome> outcomes(sheets.size());
  // Declared before tx and so destroyed after it: a rollback in tx's destructor still runs under
  // the lock.
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin import transaction", tx.error());

  if (!learners.empty()) {
    // A failed prepare is left for detail::Exec, which reports it at the first learner, so the
    // error names a student either way.
    auto upsert = Statement::Prepare(conn_, detail::kUpsertIdentity);
    for (const auto& l : learners) {
      if (auto e = detail::Exec(upsert, {l.ID, l.Name, l.Class}); !e) {
        return Wrap(fmt::format("upsert student {}", Quote(l.ID)), e.error());
      }
    }
  }

  // A score is identified by student, subject and term. The class is not part of that key, so a
  // record under another class meets the existing row: with overwrite the row moves to the new
  // class, without it the row stays as it was.
  auto insert = Statement::Prepare(
      conn_, fmt::format("INSERT INTO score_records ({}, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT(student_id, subject, term_key) {}",
                         kScoreColumns, overwrite ? kOverwrite : "DO NOTHING"));
  if (!insert) return Wrap("prepare import statement", insert.error());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    for (const auto& r : sheets[i]) {
      // Value holds texts as views, so the text from FormatStoredTime must live until Exec
      // returns. As a temporary inside this expression it does; in a list of values kept for later
      // it would not.
      if (auto e = insert->Exec({r.StudentID, r.Class, r.Subject, r.TermKey, r.ClassScore, r.ExamScore,
                                 r.ImportedBy, FormatStoredTime(r.ImportedAt), source});
          !e) {
        return Wrap(fmt::format("import score for student {}", Quote(r.StudentID)), e.error());
      }
      // DO NOTHING changes no row, so the record counts as skipped, while an overwrite changes one
      // and counts as inserted. Two new records with the same key give Inserted 1 and Skipped 1
      // without overwrite; with it they give Inserted 2, though one row is stored, holding the
      // later values.
      if (insert->Changes() > 0) {
        ++outcomes[i].Inserted;
      } else {
        ++outcomes[i].Skipped;
      }
    }
  }

  if (!attendance.empty()) {
    auto upsert = Statement::Prepare(conn_, detail::kUpsertAttendance);
    if (!upsert) return Wrap("prepare attendance import statement", upsert.error());
    // Attendance is stored under the one term_key argument, whereas each score carries its own
    // TermKey.
    for (const auto& r : attendance) {
      if (auto e = upsert->Exec({r.StudentID, term_key, r.DaysPresent, r.TotalSchoolDays}); !e) {
        return Wrap(fmt::format("import attendance for student {}", Quote(r.StudentID)), e.error());
      }
    }
  }
  if (auto c = tx->Commit(); !c) return Fail(c.error());
  return outcomes;
}

Result<IDSet> DB::ExistingScoreStudentIDs(const std::string& subject, const std::string& term_key,
                                          const std::vector<std::string>& ids) {
  IDSet found;
  // An empty list needs no query, and Placeholders would leave the IN clause empty.
  if (ids.empty()) return found;
  std::lock_guard lock(mu_);
  // Values follow the order of the question marks: subject, term, then the ids. Three ids make
  // "?,?,?" and five values in all. The views point into the caller's strings, which outlive the
  // query.
  std::vector<detail::Value> args{subject, term_key};
  args.insert(args.end(), ids.begin(), ids.end());
  auto rows =
      Rows::Query(conn_,
                  fmt::format("SELECT student_id FROM score_records WHERE subject = ? AND term_key = ? "
                              "AND student_id IN ({})",
                              detail::Placeholders(ids.size())),
                  args);
  if (!rows) return Wrap("check existing scores", rows.error());
  auto done = rows->ForEach("scan existing score student id", [&](const Statement& row) -> Result<void> {
    std::string id;
    if (auto r = row.Scan(id); !r) return r;
    found.insert(std::move(id));
    return {};
  });
  if (!done) return Fail(done.error());
  return found;
}

// The query has no ORDER BY, so callers must not rely on the order of the records.
Result<std::vector<models::ScoreRecord>> DB::ListScoreRecords(const std::string& class_name,
                                                              const std::string& subject,
                                                              const std::string& term_key) {
  std::lock_guard lock(mu_);
  auto rows =
      Rows::Query(conn_,
                  fmt::format("SELECT {} FROM score_records WHERE class = ? AND subject = ? AND term_key = ?",
                              kScoreColumns),
                  {class_name, subject, term_key});
  if (!rows) return Wrap("list score records", rows.error());
  return ReadScoreRecords(rows);
}

Result<std::vector<models::ScoreRecord>> DB::ListScoreRecordsForClass(const std::string& class_name,
                                                                      const std::string& term_key) {
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(
      conn_, fmt::format("SELECT {} FROM score_records WHERE class = ? AND term_key = ?", kScoreColumns),
      {class_name, term_key});
  if (!rows) return Wrap(fmt::format("list score records for class {}", Quote(class_name)), rows.error());
  return ReadScoreRecords(rows);
}

// Class and TermKey are the same in each row by the WHERE clause, so they are filled from the
// arguments. ImportedBy and ImportedAt are not selected and keep their defaults.
Result<std::vector<models::ScoreRecord>> DB::ListScoresForResults(const std::string& class_name,
                                                                  const std::string& term_key) {
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(conn_,
                          "SELECT student_id, subject, class_score, exam_score FROM score_records "
                          "WHERE class = ? AND term_key = ?",
                          {class_name, term_key});
  if (!rows) return Wrap(fmt::format("list score records for class {}", Quote(class_name)), rows.error());
  return rows->ReadAll<models::ScoreRecord>(
      "scan score record", [&](const Statement& row, models::ScoreRecord& r) {
        r.Class = class_name;
        r.TermKey = term_key;
        return row.Scan(r.StudentID, r.Subject, r.ClassScore, r.ExamScore);
      });
}

// Orders a term's records by class name and, within a class, by row id. The lock covers only the
// query; the ordering works on copies, so other users of the connection do not wait for it.
Result<std::vector<models::ScoreRecord>> DB::ListScoresForTerm(const std::string& term_key) {
  std::vector<models::ScoreRecord> records;
  std::vector<std::int64_t> ids;
  {
    std::lock_guard lock(mu_);
    auto rows =
        Rows::Query(conn_,
                    "SELECT id, student_id, class, subject, class_score, exam_score FROM score_records "
                    "WHERE term_key = ?",
                    {term_key});
    if (!rows) return Wrap(fmt::format("list score records for term {}", Quote(term_key)), rows.error());
    auto done = rows->ForEach("scan score record", [&](const Statement& row) {
      // Both vectors grow by one entry for each row, so ids[i] is the row id of records[i]. The
      // reference r stays valid because records does not grow again within the same call.
      models::ScoreRecord& r = records.emplace_back();
      r.TermKey = term_key;
      return row.Scan(ids.emplace_back(), r.StudentID, r.Class, r.Subject, r.ClassScore, r.ExamScore);
    });
    if (!done) return Fail(done.error());
  }
  // Ordered here rather than by SQLite, whose sort took longer than reading the rows.
  // The rows come in runs of one class (an import each), so texts are compared once a row.
  std::map<std::string, std::vector<std::pair<std::int64_t, std::size_t>>> by_class;  // id, place
  // Points at the list of the current class. Map nodes do not move when other keys are added, so
  // the pointer survives the growth of by_class.
  std::vector<std::pair<std::int64_t, std::size_t>>* run = nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Classes A, A, B, A at places 0 to 3 look up the map at 0, 2 and 3. The last look-up finds
    // A's list again, which then holds places 0, 1 and 3.
    if (i == 0 || records[i].Class != records[i - 1].Class) run = &by_class[records[i].Class];
    run->emplace_back(ids[i], i);
  }
  std::vector<models::ScoreRecord> sorted;
  sorted.reserve(records.size());
  for (auto& [name, rows] : by_class) {
    // Pairs compare by id first: (7, 0) and (3, 1) become (3, 1) and (7, 0), so the record at
    // place 1 is moved out first. Each place occurs once, so no record is moved twice.
    std::ranges::sort(rows);
    for (const auto& [id, place] : rows) sorted.push_back(std::move(records[place]));
  }
  return sorted;
}

// Maps a student id to the set of subjects stored for that student. A student without scores in
// the class and term has no key, so look-ups must allow for a missing one.
Result<std::unordered_map<std::string, IDSet>> DB::SubjectsImportedForClass(const std::string& class_name,
                                                                            const std::string& term_key) {
  std::lock_guard lock(mu_);
  auto rows =
      Rows::Query(conn_, "SELECT student_id, subject FROM score_records WHERE class = ? AND term_key = ?",
                  {class_name, term_key});
  if (!rows) return Wrap(fmt::format("list imported subjects for class {}", Quote(class_name)), rows.error());
  std::unordered_map<std::string, IDSet> subjects;
  auto done = rows->ForEach("scan imported subject row", [&](const Statement& row) -> Result<void> {
    std::string id, subject;
    if (auto r = row.Scan(id, subject); !r) return r;
    subjects[std::move(id)].insert(std::move(subject));
    return {};
  });
  if (!done) return Fail(done.error());
  return subjects;
}

// Counts the rows that still carry a batch's texts. An overwriting import replaces imported_by and
// imported_at, so it takes rows away from the earlier batch: of 30 rows, 5 overwritten later in
// the same class leave batches of 25 and 5.
Result<std::vector<models::ImportBatch>> DB::ImportHistory(const std::string& term_key) {
  std::lock_guard lock(mu_);
  // The stored texts of one commit are identical, so grouping by them finds its rows.
  auto rows = Rows::Query(conn_,
                          "SELECT class, subject, imported_by, imported_at, COUNT(*) FROM score_records "
                          "WHERE term_key = ? GROUP BY class, subject, imported_by, imported_at "
                          "ORDER BY imported_at DESC, class, subject, imported_by",
                          {term_key});
  if (!rows) return Wrap("load import history", rows.error());
  return rows->ReadAll<models::ImportBatch>(
      "scan import batch", [](const Statement& row, models::ImportBatch& b) {
        return row.Scan(b.Class, b.Subject, b.ImportedBy, b.ImportedAt, b.RowCount);
      });
}

Result<std::unordered_map<std::string, models::ScoreRecord>> DB::ScoresOnFile(
    const std::string& subject, const std::string& term_key, const std::vector<std::string>& ids) {
  std::unordered_map<std::string, models::ScoreRecord> found;
  if (ids.empty()) return found;
  std::lock_guard lock(mu_);
  std::vector<detail::Value> args{subject, term_key};
  args.insert(args.end(), ids.begin(), ids.end());
  auto rows = Rows::Query(conn_,
                          fmt::format("SELECT {} FROM score_records WHERE subject = ? AND term_key = ? "
                                      "AND student_id IN ({})",
                                      kScoreColumns, detail::Placeholders(ids.size())),
                          args);
  if (!rows) return Wrap("read scores on file", rows.error());
  auto records = ReadScoreRecords(rows);
  if (!records) return Fail(records.error());
  for (auto& r : *records) {
    // Copied first, because the move of r may empty its StudentID. The key of the insert allows
    // one row per student for a subject and term, so no entry is replaced here.
    std::string id = r.StudentID;
    found.insert_or_assign(std::move(id), std::move(r));
  }
  return found;
}

}  // namespace ruro::store
