/*
 * Reads and writes the per-term record of a learner: attendance, conduct, remarks and promotion
 * status, one row per student and term. Single reads and bulk reads share one column list and one
 * scan function. A full save replaces the whole record, while the three list writes each touch
 * only their own columns, so attendance, dispositions and promotion can arrive separately and in
 * either order. Those list writes go through one shared helper that runs them in a transaction.
 * The public methods take the mutex, and the helpers expect it to be held.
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

// The order matters in three places: the SELECTs, ScanMeta, and the INSERT in SaveStudentTermMeta,
// which has ten placeholders for these ten columns. A new column has to be added to each of them.
constexpr const char* kMetaColumns =
    "student_id, term_key, days_present, total_school_days, conduct, attitude, interest, "
    "class_teacher_remark, headteacher_remark, promotion_status";

Result<void> ScanMeta(const Statement& row, models::StudentTermMeta& m) {
  return row.Scan(m.StudentID, m.TermKey, m.DaysPresent, m.TotalSchoolDays, m.Conduct, m.Attitude, m.Interest,
                  m.ClassTeacherRemark, m.HeadteacherRemark, m.PromotionStatus);
}

// The shared steps of the two list writes: one transaction, one statement run per
// record, the whole list or nothing.
template <class Record, class ValuesOf>
Result<std::int64_t> UpsertEach(sqlite3* conn, const std::vector<Record>& records, std::string_view sql,
                                std::string_view begin_phrase, std::string_view prepare_phrase,
                                std::string_view record_phrase, ValuesOf values_of) {
  auto tx = Transaction::Begin(conn);
  if (!tx) return Wrap(begin_phrase, tx.error());
  // Prepared once and run again for each record, with only the values changing.
  auto upsert = Statement::Prepare(conn, sql);
  if (!upsert) return Wrap(prepare_phrase, upsert.error());
  for (const Record& r : records) {
    // The error names the student whose record failed. Returning here skips the commit, so the
    // records before it are not kept either.
    if (auto e = upsert->Exec(values_of(r)); !e) {
      return Wrap(fmt::format("{} {}", record_phrase, Quote(r.StudentID)), e.error());
    }
  }
  if (auto c = tx->Commit(); !c) return Fail(c.error());
  // This is the number of records given, not of rows changed. Three records of which two are for
  // the same student return 3 but leave two rows, the later record winning.
  return static_cast<std::int64_t>(records.size());
}

}  // namespace

// A learner without a record for the term is a normal case, not an error: found stays false and
// meta carries just the two keys, so the result can be filled in and passed to
// SaveStudentTermMeta.
Result<TermMetaLookup> DB::GetStudentTermMeta(const std::string& student_id, const std::string& term_key) {
  std::lock_guard lock(mu_);
  const std::string phrase =
      fmt::format("load student term meta for {}/{}", Quote(student_id), Quote(term_key));
  auto rows = Rows::Query(
      conn_,
      fmt::format("SELECT {} FROM student_term_meta WHERE student_id = ? AND term_key = ?", kMetaColumns),
      {student_id, term_key});
  if (!rows) return Wrap(phrase, rows.error());
  auto meta = rows->ReadFirst<models::StudentTermMeta>(ScanMeta);
  if (!meta) return Wrap(phrase, meta.error());
  TermMetaLookup lookup;
  // The read has succeeded by this point; what is tested here is whether it found a row.
  if (!*meta) {
    lookup.meta.StudentID = student_id;
    lookup.meta.TermKey = term_key;
    return lookup;
  }
  lookup.meta = std::move(**meta);
  lookup.found = true;
  return lookup;
}

// Replaces every column other than the two keys, so a field left blank in m wipes the stored one.
// To change only some fields, load the record first.
Result<void> DB::SaveStudentTermMeta(const models::StudentTermMeta& m) {
  std::lock_guard lock(mu_);
  auto upsert = Statement::Prepare(
      conn_,
      fmt::format("INSERT INTO student_term_meta ({}) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                  "ON CONFLICT(student_id, term_key) DO UPDATE SET days_present = excluded.days_present, "
                  "total_school_days = excluded.total_school_days, conduct = excluded.conduct, "
                  "attitude = excluded.attitude, interest = excluded.interest, "
                  "class_teacher_remark = excluded.class_teacher_remark, "
                  "headteacher_remark = excluded.headteacher_remark, "
                  "promotion_status = excluded.promotion_status",
                  kMetaColumns));
  if (auto r = detail::Exec(upsert,
                            {m.StudentID, m.TermKey, m.DaysPresent, m.TotalSchoolDays, m.Conduct, m.Attitude,
                             m.Interest, m.ClassTeacherRemark, m.HeadteacherRemark, m.PromotionStatus});
      !r) {
    return Wrap(fmt::format("save student term meta for {}/{}", Quote(m.StudentID), Quote(m.TermKey)),
                r.error());
  }
  return {};
}

Result<std::unordered_map<std::string, models::StudentTermMeta>> DB::GetStudentTermMetaByIDs(
    const std::vector<std::string>& ids, const std::string& term_key) {
  std::unordered_map<std::string, models::StudentTermMeta> metas;
  // An empty list would give an empty IN list, so it is answered without a query.
  if (ids.empty()) return metas;
  std::lock_guard lock(mu_);
  // The ids come first and the term key last, following the placeholders in the WHERE. This is the
  // reverse of DB::Departures.
  std::vector<detail::Value> args(ids.begin(), ids.end());
  args.emplace_back(term_key);
  auto rows =
      Rows::Query(conn_,
                  fmt::format("SELECT {} FROM student_term_meta WHERE student_id IN ({}) AND term_key = ?",
                              kMetaColumns, detail::Placeholders(ids.size())),
                  args);
  if (!rows) return Wrap("get student term meta by ids", rows.error());
  auto done = rows->ForEach("scan student term meta", [&](const Statement& row) -> Result<void> {
    models::StudentTermMeta m;
    if (auto r = ScanMeta(row, m); !r) return r;
    // The id is copied out because m, which contains it, is moved into the map in the same call.
    // Ids without a record for the term get no entry.
    std::string key = m.StudentID;
    metas.insert_or_assign(std::move(key), std::move(m));
    return {};
  });
  if (!done) return Fail(done.error());
  return metas;
}

Result<std::int64_t> DB::UpsertAttendanceRecords(const std::vector<models::AttendanceRecord>& records,
                                                 const std::string& term_key) {
  if (records.empty()) return 0;
  std::lock_guard lock(mu_);
  return UpsertEach(
      conn_, records, detail::kUpsertAttendance, "begin attendance import transaction",
      "prepare attendance import statement", "import attendance for student",
      [&term_key](const models::AttendanceRecord& r) {
        // The values must follow the placeholders of kUpsertAttendance. The term is the one passed
        // to the method, so one call writes to a single term.
        return std::vector<detail::Value>{r.StudentID, term_key, r.DaysPresent, r.TotalSchoolDays};
      });
}

// Creates the row if the learner has none for the term; otherwise only the promotion status
// changes and attendance and remarks are kept.
Result<std::int64_t> DB::RecordPromotionStatuses(const std::vector<models::StudentTermMeta>& statuses,
                                                 const std::string& term_key) {
  if (statuses.empty()) return 0;
  std::lock_guard lock(mu_);
  return UpsertEach(
      conn_, statuses,
      "INSERT INTO student_term_meta (student_id, term_key, promotion_status) VALUES (?, ?, ?) "
      "ON CONFLICT(student_id, term_key) DO UPDATE SET promotion_status = excluded.promotion_status",
      "begin promotion status transaction", "prepare promotion status statement",
      "record promotion status for student", [&term_key](const models::StudentTermMeta& m) {
        // The term comes from the term_key argument; a TermKey set in the record itself is
        // ignored.
        return std::vector<detail::Value>{m.StudentID, term_key, m.PromotionStatus};
      });
}

// Writes conduct, attitude and interest together. An empty value overwrites what was stored, so
// each record must carry all three; the other columns keep their values.
Result<std::int64_t> DB::UpsertDispositionRecords(const std::vector<models::DispositionRecord>& records,
                                                  const std::string& term_key) {
  if (records.empty()) return 0;
  std::lock_guard lock(mu_);
  return UpsertEach(
      conn_, records,
      "INSERT INTO student_term_meta (student_id, term_key, conduct, attitude, interest) "
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT(student_id, term_key) DO UPDATE SET "
      "conduct = excluded.conduct, attitude = excluded.attitude, interest = excluded.interest",
      "begin disposition update transaction", "prepare disposition update statement",
      "update disposition for student", [&term_key](const models::DispositionRecord& r) {
        return std::vector<detail::Value>{r.StudentID, term_key, r.Conduct, r.Attitude, r.Interest};
      });
}

}  // namespace ruro::store
