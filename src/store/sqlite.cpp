/*
 * Turns SQLite's result codes and column values into Results. A query goes through Prepare, Bind
 * and a first Step inside Rows::Query; Next then hands out that row and steps for the others, and
 * the Column overloads convert the values. A write goes through Exec, which binds and steps to the
 * end. LastError reads the connection's current message, so it has to run before another call
 * replaces it.
 */
#include "store/sqlite.hpp"

#include <fmt/core.h>

#include <charconv>
#include <cmath>

#include "base/gofmt.hpp"
#include "platform/system_error.hpp"

namespace ruro::store::detail {
namespace {

// For a failed disk access SQLite says only "disk I/O error"; the system's reason
// ("Read-only file system") is what the user can act on. SQLite keeps it only for
// some failures (not those of a commit), so otherwise the likely causes are named.
std::string Message(sqlite3* db, const char* text) {
  // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xFF is 10, which is SQLITE_IOERR.
  if ((sqlite3_extended_errcode(db) & 0xFF) != SQLITE_IOERR) return text;
  if (const int system_errno = sqlite3_system_errno(db); system_errno != 0) {
    return Error::Wrap(text, platform::SystemError(system_errno)).message();
  }
  return fmt::format("{} (the disk may be read-only, full or removed)", text);
}

Error LastError(sqlite3* db) {
  return Error(Message(db, sqlite3_errmsg(db)));
}

// The column's value as text, for messages: "NULL", a quoted text, or a number.
std::string ShowValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_BLOB:
      return "a blob";
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return Quote(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
    }
    default: {
      // SQLite converts the number to text here, so the byte count must be asked for afterwards to
      // match the converted text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    }
  }
}

std::string_view ColumnText(sqlite3_stmt* stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))};
}

// The number must fill the whole text: "12" is read, while "12a", " 12" and "" fail. For "12a" out
// already holds 12 when false is returned, so it must not be used then.
template <class N>
bool ParseWhole(std::string_view text, N& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

Error ClosedError() {
  return Error("database is closed");
}

Result<void> ExecScript(sqlite3* db, const char* sql) {
  if (db == nullptr) return Fail(ClosedError());
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return {};
  // Message copies the text, so err can be freed afterwards. When SQLite set no err, the general
  // text of the code stands in.
  std::string message = Message(db, err != nullptr ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  return Fail(std::move(message));
}

// Zero gives an empty text, so callers deal with an empty list before they build an IN clause.
std::string Placeholders(std::size_t n) {
  std::string list;
  list.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) list.append(i == 0 ? "?" : ",?");
  return list;
}

Result<Statement> Statement::Prepare(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return Fail(ClosedError());
  sqlite3_stmt* stmt = nullptr;
  // The length is passed along, so sql need not end in a zero byte. Only the first statement in
  // sql is compiled; several go through ExecScript.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Fail(LastError(db));
  }
  return Statement(db, stmt);
}

// Clearing the source's pointer leaves one owner; otherwise both destructors would finalize the
// same statement.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Result<void> Statement::Bind(const std::vector<Value>& values) {
  // The result of reset repeats the previous step's error, already reported.
  sqlite3_reset(stmt_);
  // Without this, parameters beyond the given values would keep what an earlier run bound; now
  // they are NULL.
  sqlite3_clear_bindings(stmt_);
  // SQLite numbers parameters from 1, but columns from 0.
  int index = 1;
  for (const Value& v : values) {
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt_, index, *d);
    } else {
      const auto& s = std::get<std::string_view>(v);
      // A non-null pointer even for the empty text, so it binds '' and not NULL.
      rc = sqlite3_bind_text64(stmt_, index, s.empty() ? "" : s.data(), s.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return Fail(LastError(db_));
    ++index;
  }
  return {};
}

Result<bool> Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Fail(LastError(db_));
}

Result<void> Statement::Exec(const std::vector<Value>& values) {
  if (auto bound = Bind(values); !bound) return bound;
  for (;;) {
    auto more = Step();
    if (!more) return Fail(more.error());
    if (!*more) return {};
  }
}

// SQLite keeps this count for the connection and not for the statement, so it must be read before
// another write runs.
std::int64_t Statement::Changes() const {
  return sqlite3_changes64(db_);
}

Error Statement::ColumnError(int col, std::string_view want) const {
  return Error(fmt::format("column {}: cannot read {} as {}", Quote(sqlite3_column_name(stmt_, col)),
                           ShowValue(stmt_, col), want));
}

// Numbers are accepted in their text form. NULL is refused so that it cannot pass for an empty
// text.
Result<void> Statement::Column(int col, std::string& out) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return Fail(ColumnError(col, "text"));
  out.assign(ColumnText(stmt_, col));
  return {};
}

Result<void> Statement::Column(int col, double& out) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      out = sqlite3_column_double(stmt_, col);
      return {};
    case SQLITE_TEXT:
      if (ParseWhole(ColumnText(stmt_, col), out)) return {};
      break;
    default:
      break;
  }
  return Fail(ColumnError(col, "a number"));
}

Result<void> Statement::Column(int col, std::int64_t& out) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
      out = sqlite3_column_int64(stmt_, col);
      return {};
    case SQLITE_FLOAT: {
      // A whole real (3.0) reads as its integer; 2.5 does not fit.
      const double d = sqlite3_column_double(stmt_, col);
      // The bounds lie just inside the range of int64, about 9.22e18, because casting a larger
      // double is undefined. Infinity equals its own trunc and is turned away by them.
      if (d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) {
        out = static_cast<std::int64_t>(d);
        return {};
      }
      break;
    }
    case SQLITE_TEXT:
      if (ParseWhole(ColumnText(stmt_, col), out)) return {};
      break;
    default:
      break;
  }
  return Fail(ColumnError(col, "an integer"));
}

// Any non-zero integer reads as true, so 2 does as well as 1.
Result<void> Statement::Column(int col, bool& out) const {
  std::int64_t n = 0;
  if (auto r = Column(col, n); !r) return r;
  out = n != 0;
  return {};
}

Result<void> Statement::Column(int col, Timestamp& out) const {
  std::string text;
  if (auto r = Column(col, text); !r) return r;
  auto t = ParseStoredTime(text);
  if (!t) return Fail(ColumnError(col, fmt::format("a time ({})", t.error().message())));
  out = std::move(*t);
  return {};
}

Result<void> Exec(Result<Statement>& stmt, const std::vector<Value>& values) {
  if (!stmt) return Fail(stmt.error());
  return stmt->Exec(values);
}

Result<Rows> Rows::Query(sqlite3* db, std::string_view sql, const std::vector<Value>& args) {
  auto stmt = Statement::Prepare(db, sql);
  if (!stmt) return Fail(stmt.error());
  if (auto bound = stmt->Bind(args); !bound) return Fail(bound.error());
  auto first = stmt->Step();
  if (!first) return Fail(first.error());
  return Rows(std::move(*stmt), *first);
}

Result<bool> Rows::Next() {
  if (pending_) {
    pending_ = false;
    return true;
  }
  // Another step after the end would start the query over, so done_ answers instead. With two
  // rows, the calls give true from pending_, true from a step, false from a step, and from then on
  // false from done_.
  if (done_) return false;
  auto more = stmt_.Step();
  if (!more || !*more) done_ = true;
  return more;
}

// A plain BEGIN takes no lock on the database file until a statement reads or writes, so a busy
// database shows up only there.
Result<Transaction> Transaction::Begin(sqlite3* db) {
  if (auto r = ExecScript(db, "BEGIN"); !r) return Fail(r.error());
  return Transaction(db);
}

// Begin hands the object out by moving it into a Result. If open_ stayed true in the source, its
// destructor would roll back the transaction just begun.
Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), open_(other.open_) {
  other.open_ = false;
}

Transaction::~Transaction() {
  // SQLite may already have rolled back by itself after an I/O or memory failure.
  if (open_ && db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Result<void> Transaction::Commit() {
  if (auto r = ExecScript(db_, "COMMIT"); !r) return r;
  open_ = false;
  return {};
}

}  // namespace ruro::store::detail
