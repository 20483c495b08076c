#include "store/db.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>

#include "base/gofmt.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {
namespace {

using detail::ExecScript;
using detail::Rows;
using detail::Statement;
using detail::Transaction;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  school_name TEXT NOT NULL DEFAULT '',
  motto TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  ges_line TEXT NOT NULL DEFAULT '',
  logo_path TEXT NOT NULL DEFAULT '',
  headteacher_name TEXT NOT NULL DEFAULT '',
  headteacher_signature_path TEXT NOT NULL DEFAULT '',
  stamp_path TEXT NOT NULL DEFAULT '',
  class_score_max REAL NOT NULL DEFAULT 40,
  exam_score_max REAL NOT NULL DEFAULT 60,
  active_system TEXT NOT NULL DEFAULT 'Custom Score Bands',
  promotion_min_average REAL NOT NULL DEFAULT 40
);
CREATE TABLE IF NOT EXISTS score_bands (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('fixed', 'nacca')),
  min_score REAL NOT NULL,
  max_score REAL NOT NULL,
  grade TEXT NOT NULL,
  remark TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS stanine_bands (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cum_percent REAL NOT NULL,
  grade INTEGER NOT NULL,
  remark TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS subjects (
  name TEXT NOT NULL,
  level TEXT NOT NULL DEFAULT 'JHS',
  is_core INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (name, level)
);
CREATE TABLE IF NOT EXISTS classes (
  name TEXT PRIMARY KEY,
  level TEXT NOT NULL DEFAULT 'JHS',
  class_teacher_name TEXT NOT NULL DEFAULT '',
  class_teacher_signature_path TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS terms (
  key TEXT PRIMARY KEY,
  academic_year TEXT NOT NULL,
  label TEXT NOT NULL,
  vacation_date TEXT NOT NULL DEFAULT '',
  reopening_date TEXT NOT NULL DEFAULT '',
  is_current INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS students (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  class TEXT NOT NULL,
  sex TEXT NOT NULL DEFAULT '',
  age INTEGER NOT NULL DEFAULT 0,
  house_section TEXT NOT NULL DEFAULT '',
  photo_path TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS score_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  student_id TEXT NOT NULL REFERENCES students(id),
  class TEXT NOT NULL,
  subject TEXT NOT NULL,
  term_key TEXT NOT NULL REFERENCES terms(key),
  class_score REAL NOT NULL,
  exam_score REAL NOT NULL,
  imported_by TEXT NOT NULL DEFAULT '',
  imported_at DATETIME NOT NULL,
  UNIQUE (student_id, subject, term_key)
);
CREATE TABLE IF NOT EXISTS student_term_meta (
  student_id TEXT NOT NULL REFERENCES students(id),
  term_key TEXT NOT NULL REFERENCES terms(key),
  days_present INTEGER NOT NULL DEFAULT 0,
  total_school_days INTEGER NOT NULL DEFAULT 0,
  conduct TEXT NOT NULL DEFAULT '',
  attitude TEXT NOT NULL DEFAULT '',
  interest TEXT NOT NULL DEFAULT '',
  class_teacher_remark TEXT NOT NULL DEFAULT '',
  headteacher_remark TEXT NOT NULL DEFAULT '',
  promotion_status TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (student_id, term_key)
);
-- A class's scores and a term's import history are read far more often than written.
CREATE INDEX IF NOT EXISTS score_records_by_class_term ON score_records (class, term_key);
CREATE INDEX IF NOT EXISTS score_records_by_term_time ON score_records (term_key, imported_at);
-- Mending: what was changed by hand (learners merged or removed, marks edited in the
-- page, terms corrected or deleted), shown in the import history of term_key, the
-- term current when it was done.
CREATE TABLE IF NOT EXISTS change_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at DATETIME NOT NULL,
  kind TEXT NOT NULL,
  term_key TEXT NOT NULL DEFAULT '',
  class TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL DEFAULT '',
  actor TEXT NOT NULL DEFAULT '',
  row_count INTEGER NOT NULL DEFAULT 0,
  description TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS change_log_by_term ON change_log (term_key, at);
)sql";

constexpr const char* kColumnAdditions[] = {
    "ALTER TABLE settings ADD COLUMN promotion_min_average REAL NOT NULL DEFAULT 40",
    "ALTER TABLE classes ADD COLUMN level TEXT NOT NULL DEFAULT 'JHS'",
    // Mending: where each mark came from; rows stored before it was kept came from imports.
    "ALTER TABLE score_records ADD COLUMN source TEXT NOT NULL DEFAULT 'import'",
    // A learner who left the school or completed it: how ("left" or "completed", ""
    // while at school), the day, and the newest term on file then, the last term
    // whose roster still holds them.
    "ALTER TABLE students ADD COLUMN left_kind TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE students ADD COLUMN left_date TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE students ADD COLUMN left_after_term TEXT NOT NULL DEFAULT ''",
};

// How long a statement waits for another process that holds the file's lock.
constexpr int kBusyTimeoutMs = 5000;

// A school laptop loses power without warning. A write-ahead log synced at every
// commit (WAL + FULL) keeps each commit reported as saved and never leaves half of
// one, at the cost of one sync per commit (bench/commit_bench.cpp measures it).
Result<void> SetDurability(sqlite3* conn, const OpenOptions& options) {
  const bool wal = options.journal == OpenOptions::Journal::WAL;
  const std::string_view want = wal ? "wal" : "delete";
  std::string mode;
  {
    // SQLite answers with the mode in force, and quietly keeps the old one where
    // the new one cannot work, so the answer is checked.
    auto rows = Rows::Query(conn, wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
    if (!rows) return Fail(rows.error());
    auto answer = rows->ReadFirst<std::string>([](const Statement& row, std::string& m) -> Result<void> {
      if (auto r = row.Scan(m); !r) return Wrap("read journal mode", r.error());
      return {};
    });
    if (!answer) return Fail(answer.error());
    mode = answer->value_or("");
  }
  if (mode != want) {
    return Fail(fmt::format("journal mode stays {} instead of {}", Quote(mode), Quote(want)));
  }
  return ExecScript(conn, options.sync == OpenOptions::Sync::Full ? "PRAGMA synchronous = FULL"
                                                                  : "PRAGMA synchronous = NORMAL");
}

// path as a URI naming an immutable file ("?", "#" and "%" escaped).
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Result<std::unique_ptr<DB>> Open(const std::string& path, const OpenOptions& options) {
  sqlite3* conn = nullptr;
  // NOMUTEX: mu_ already serialises every use of the connection, and SQLite's own
  // lock around each column read cost a sixth of a class summary.
  const int rc = sqlite3_open_v2(path.c_str(), &conn,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (conn == nullptr) return Wrap("open database", Error(sqlite3_errstr(rc)));
  std::unique_ptr<DB> db(new DB(conn));
  auto fail = [&db](Error cause) {
    (void)db->Close();
    return Wrap("migrate database", std::move(cause));
  };
  if (rc != SQLITE_OK) return fail(Error(sqlite3_errmsg(conn)));
  sqlite3_busy_timeout(conn, kBusyTimeoutMs);
  if (sqlite3_db_readonly(conn, "main") == 1) {
    // The file or its disk is read-only: open it as an unchanging file, which needs
    // none of the log's side files, so what is stored can still be read; every
    // write then fails with SQLite's "attempt to write a readonly database". A log
    // with commits not yet merged must be read with the file, so then it opens as is.
    sqlite3_close(conn);
    db->conn_ = conn = nullptr;
    std::error_code ec;
    const bool log_pending = std::filesystem::file_size(path + "-wal", ec) > 0 && !ec;
    const int ro = sqlite3_open_v2(log_pending ? path.c_str() : ImmutableUri(path).c_str(), &conn,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    db->conn_ = conn;
    if (conn == nullptr) return Wrap("open database", Error(sqlite3_errstr(ro)));
    if (ro != SQLITE_OK) return fail(Error(sqlite3_errmsg(conn)));
    sqlite3_busy_timeout(conn, kBusyTimeoutMs);
  } else if (auto r = SetDurability(conn, options); !r) {
    return fail(r.error());
  }
  if (auto r = ExecScript(conn, "PRAGMA foreign_keys = ON"); !r) return fail(r.error());
  std::lock_guard lock(db->mu_);
  if (auto r = db->migrate(); !r) {
    sqlite3_close_v2(db->conn_);
    db->conn_ = nullptr;
    return Wrap("migrate database", r.error());
  }
  return db;
}

DB::~DB() {
  (void)Close();
}

Result<void> DB::Close() {
  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return {};
  // Every statement is finalised by its owner before the lock is released, so
  // nothing keeps the connection busy here.
  const int rc = sqlite3_close(conn_);
  if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(conn_));
  conn_ = nullptr;
  return {};
}

Result<void> DB::migrate() {
  {
    // One transaction: a new file gets every table or none, and one sync instead of one per table.
    auto tx = Transaction::Begin(conn_);
    if (!tx) return Fail(tx.error());
    if (auto r = ExecScript(conn_, kSchema); !r) return r;
    if (auto r = tx->Commit(); !r) return r;
  }
  if (auto r = migrateSubjectsTable(); !r) return Wrap("migrate subjects table", r.error());
  for (const char* statement : kColumnAdditions) {
    auto r = ExecScript(conn_, statement);
    // The column is already there: always so on a file made by the current schema.
    if (!r && !r.error().Contains("duplicate column name")) {
      return Wrap(fmt::format("migrate {}", Quote(statement)), r.error());
    }
  }
  return {};
}

Result<bool> DB::columnExists(std::string_view table, std::string_view column) {
  // The table name is one of ours, never a value from outside.
  auto rows = Rows::Query(conn_, fmt::format("PRAGMA table_info({})", table));
  if (!rows) return Wrap(fmt::format("table_info({})", table), rows.error());
  bool found = false;
  auto done = rows->ForEach(fmt::format("table_info({})", table), [&](const Statement& row) -> Result<void> {
    // Columns of table_info: cid, name, type, notnull, dflt_value, pk.
    std::int64_t cid = 0;
    std::string name;
    if (auto r = row.Scan(cid, name); !r) return r;
    found = found || name == column;
    return {};
  });
  if (!done) return Fail(done.error());
  return found;
}

Result<void> DB::migrateSubjectsTable() {
  auto has_level = columnExists("subjects", "level");
  if (!has_level) return Fail(has_level.error());
  if (*has_level) return {};

  auto tx = Transaction::Begin(conn_);
  if (!tx) return Fail(tx.error());
  if (auto r = ExecScript(conn_, R"sql(CREATE TABLE subjects_new (
  name TEXT NOT NULL,
  level TEXT NOT NULL DEFAULT 'JHS',
  is_core INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (name, level)
))sql");
      !r) {
    return Wrap("create subjects_new", r.error());
  }
  if (auto r = ExecScript(conn_,
                          "INSERT INTO subjects_new (name, level, is_core, sort_order) "
                          "SELECT name, 'JHS', is_core, sort_order FROM subjects");
      !r) {
    return Wrap("copy subjects into subjects_new", r.error());
  }
  {
    auto insert = Statement::Prepare(
        conn_, "INSERT INTO subjects_new (name, level, is_core, sort_order) VALUES (?, ?, ?, ?)");
    const models::Settings defaults = models::DefaultSettings();
    for (const auto& level : defaults.LevelSubjects) {
      if (level.Level == "JHS" || !level.Subjects) continue;
      for (std::size_t i = 0; i < level.Subjects->size(); ++i) {
        const std::string& name = (*level.Subjects)[i];
        const bool core =
            level.CoreSubjects && std::ranges::find(*level.CoreSubjects, name) != level.CoreSubjects->end();
        Result<void> r = detail::Exec(insert, {name, level.Level, std::int64_t{core}, std::int64_t(i)});
        if (!r) return Wrap(fmt::format("seed default {} subject {}", level.Level, Quote(name)), r.error());
      }
    }
  }
  if (auto r = ExecScript(conn_, "DROP TABLE subjects"); !r) return Wrap("drop old subjects", r.error());
  if (auto r = ExecScript(conn_, "ALTER TABLE subjects_new RENAME TO subjects"); !r) {
    return Wrap("rename subjects_new", r.error());
  }
  return tx->Commit();
}

}  // namespace ruro::store
