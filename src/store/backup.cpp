// Backups of the database and their restore, both by SQLite's online backup: it
// copies a consistent snapshot page by page, whatever the journal mode, where a
// copy of the file could catch a write half done or miss what is still in the log.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {
namespace {

using detail::Rows;

// The tables every layout of this program's file has had; a file without them is someone else's.
constexpr std::string_view kOwnTables[] = {"settings", "subjects",      "classes",          "terms",
                                           "students", "score_records", "student_term_meta"};

// A connection of its own to a copy, closed on every way out.
class Connection {
 public:
  static Result<Connection> Open(const std::string& path, int flags) {
    Connection c;
    const int rc = sqlite3_open_v2(path.c_str(), &c.db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      return Fail(c.db_ != nullptr ? sqlite3_errmsg(c.db_) : sqlite3_errstr(rc));
    }
    return c;
  }
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&&) = delete;
  ~Connection() { sqlite3_close_v2(db_); }
  sqlite3* get() const { return db_; }

 private:
  Connection() = default;
  sqlite3* db_ = nullptr;
};

// The first column of every row of a query that takes no parameters, as text.
Result<std::vector<std::string>> Column(sqlite3* db, std::string_view sql) {
  auto rows = Rows::Query(db, sql);
  if (!rows) return Fail(rows.error());
  std::vector<std::string> values;
  auto done = rows->ForEach([&](const detail::Statement& row) { return row.Scan(values.emplace_back()); });
  if (!done) return Fail(done.error());
  return values;
}

Result<void> Check(sqlite3* copy) {
  auto tables = Column(copy, "SELECT name FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return Wrap("the copy is damaged or not a database", tables.error());
  for (std::string_view table : kOwnTables) {
    if (std::ranges::find(*tables, table) == tables->end()) {
      return Fail(fmt::format("the copy is not a radaruv Ruro database (it has no {} table)", Quote(table)));
    }
  }
  auto problems = Column(copy, "PRAGMA integrity_check");
  if (!problems) return Wrap("the copy is damaged", problems.error());
  if (problems->size() != 1 || problems->front() != "ok") {
    return Wrap("the copy is damaged", Error(problems->empty() ? "no answer" : problems->front()));
  }
  return {};
}

// Copies the whole main database of from over that of to, in one step: a
// snapshot for the reader, one transaction for the writer.
Result<void> Copy(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) return Fail(sqlite3_errmsg(to));
  const int step = sqlite3_backup_step(backup, -1);
  // finish reports the step's lasting errors (I/O, memory) and leaves their message on to.
  if (sqlite3_backup_finish(backup) != SQLITE_OK) return Fail(sqlite3_errmsg(to));
  if (step != SQLITE_DONE) return Fail(sqlite3_errstr(step));
  return {};
}

Result<std::int64_t> PageSize(sqlite3* db) {
  auto rows = Rows::Query(db, "PRAGMA page_size");
  if (!rows) return Fail(rows.error());
  std::int64_t size = 0;
  if (auto r = rows->row().Scan(size); !r) return Fail(r.error());
  return size;
}

}  // namespace

Result<void> DB::BackupTo(const std::string& path) {
  auto copy = Connection::Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!copy) return Wrap(fmt::format("create {}", Quote(path)), copy.error());
  {
    std::lock_guard lock(mu_);
    if (conn_ == nullptr) return Fail(detail::ClosedError());
    if (auto r = Copy(conn_, copy->get()); !r) return Wrap("copy the database", r.error());
  }
  // The copy took the live file's write-ahead journal from its first page; with the
  // rollback journal it is one file that can be moved and opened read-only.
  auto mode = Column(copy->get(), "PRAGMA journal_mode = DELETE");
  if (!mode) return Wrap("finish the copy", mode.error());
  if (mode->size() != 1 || mode->front() != "delete") {
    return Fail(fmt::format("finish the copy: its journal stayed {}", mode->empty() ? "" : mode->front()));
  }
  return {};
}

Result<void> DB::RestoreFrom(const std::string& path, const std::function<Result<void>()>& before_replace) {
  auto copy = Connection::Open(path, SQLITE_OPEN_READONLY);
  if (!copy) return Wrap("the copy cannot be opened", copy.error());
  if (auto r = Check(copy->get()); !r) return Fail(r.error());
  auto copy_page = PageSize(copy->get());
  if (!copy_page) return Wrap("the copy cannot be read", copy_page.error());
  {
    std::lock_guard lock(mu_);
    if (conn_ == nullptr) return Fail(detail::ClosedError());
    // A write-ahead journal cannot change the file's page size, and the copy would fail without saying why.
    auto live_page = PageSize(conn_);
    if (!live_page) return Fail(live_page.error());
    if (*copy_page != *live_page) {
      return Fail(fmt::format("the copy's page size ({} bytes) differs from the database's ({} bytes)",
                              *copy_page, *live_page));
    }
  }
  if (before_replace) {
    if (auto r = before_replace(); !r) return Fail(r.error());
  }

  std::lock_guard lock(mu_);
  if (conn_ == nullptr) return Fail(detail::ClosedError());
  if (auto r = Copy(copy->get(), conn_); !r) return Wrap("replace the database", r.error());
  if (auto r = migrate(); !r) return Wrap("upgrade the restored database", r.error());
  return {};
}

Result<std::vector<std::string>> PicturePaths(const std::string& path) {
  auto copy = Connection::Open(path, SQLITE_OPEN_READONLY);
  if (!copy) return Wrap(fmt::format("open {}", Quote(path)), copy.error());
  auto paths = Column(copy->get(),
                      "SELECT logo_path FROM settings UNION SELECT headteacher_signature_path FROM settings "
                      "UNION SELECT stamp_path FROM settings UNION SELECT class_teacher_signature_path FROM "
                      "classes UNION SELECT photo_path FROM students");
  if (!paths) return Wrap("read the picture paths", paths.error());
  std::erase(*paths, "");
  return paths;
}

}  // namespace ruro::store
