// Internal to store: a thin RAII layer over the SQLite C API. A Statement owns one
// prepared statement, Rows walks the result of a query, and a Transaction rolls
// back on destruction unless committed. Every failure becomes an Error carrying
// SQLite's own message ("UNIQUE constraint failed: terms.key").
// Not thread-safe: callers hold the DB's mutex while any of these objects lives.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/time_text.hpp"
#include "error/error.hpp"

namespace ruro::store::detail {

// A value bound to a "?" parameter; texts are copied by SQLite when bound.
using Value = std::variant<std::int64_t, double, std::string_view>;

// The error of a call on a closed connection.
Error ClosedError();

// Runs a text of one or more statements that take no parameters and return no rows.
Result<void> ExecScript(sqlite3* db, const char* sql);

// "?,?,?": n placeholders for an IN list, built from the count only.
std::string Placeholders(std::size_t n);

class Statement {
 public:
  // Fails with SQLite's message ("no such table: terms") or ClosedError() when db is null.
  static Result<Statement> Prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Resets the statement and binds values to ?1..?n, replacing earlier ones.
  Result<void> Bind(const std::vector<Value>& values);
  // Fetches the next row: true when one is ready, false after the last.
  Result<bool> Step();
  // Binds values and runs a statement that returns no rows to its end.
  Result<void> Exec(const std::vector<Value>& values);
  // Rows changed by the latest Exec on this connection.
  std::int64_t Changes() const;

  // Reads the current row's columns, from 0, into the given fields in order. A
  // value that does not fit its field (text in an integer column, a NULL, a bad
  // stored time) fails, naming the column.
  template <class... T>
  Result<void> Scan(T&... out) const {
    int col = 0;
    Result<void> r;
    (void)(... && (r = Column(col++, out)).has_value());
    return r;
  }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Result<void> Column(int col, std::string& out) const;
  Result<void> Column(int col, double& out) const;
  Result<void> Column(int col, std::int64_t& out) const;
  Result<void> Column(int col, bool& out) const;
  Result<void> Column(int col, Timestamp& out) const;
  Error ColumnError(int col, std::string_view want) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs stmt with values, or reports why it could not be prepared: for a statement
// prepared once and run per list entry, where either failure names the entry.
Result<void> Exec(Result<Statement>& stmt, const std::vector<Value>& values);

// A running query. Query prepares, binds and fetches the first row, so every
// failure of running the query surfaces there; a later failure of Next is the
// cursor's own error. The readers below are the one loop over rows: each stops at
// the first failure, and a failure of the cursor comes back as it is.
class Rows {
 public:
  static Result<Rows> Query(sqlite3* db, std::string_view sql, const std::vector<Value>& args = {});

  // The row Query fetched, for a query known to answer one.
  const Statement& row() const { return stmt_; }

  // Calls read(row) -> Result<void> on each row in turn; read's failure comes back as it is.
  template <class Read>
  Result<void> ForEach(Read read) {
    for (;;) {
      auto more = Next();
      if (!more) return Fail(more.error());
      if (!*more) return {};
      if (Result<void> r = read(stmt_); !r) return r;
    }
  }
  // As above, read's failure wrapped as "<what>: <cause>" ("scan term: column ...").
  template <class Read>
  Result<void> ForEach(std::string_view what, Read read) {
    return ForEach([&](const Statement& row) -> Result<void> {
      if (Result<void> r = read(row); !r) return Wrap(what, r.error());
      return {};
    });
  }
  // One T for each row, filled by read(row, t), in the rows' order; failures as ForEach(what, ...).
  template <class T, class Read>
  Result<std::vector<T>> ReadAll(std::string_view what, Read read) {
    std::vector<T> all;
    auto done = ForEach(what, [&](const Statement& row) { return read(row, all.emplace_back()); });
    if (!done) return Fail(done.error());
    return all;
  }
  // The next row read into a T by read(row, t), or nullopt when there is none; read's failure as it is.
  template <class T, class Read>
  Result<std::optional<T>> ReadFirst(Read read) {
    auto found = Next();
    if (!found) return Fail(found.error());
    if (!*found) return std::nullopt;
    T one;
    if (Result<void> r = read(stmt_, one); !r) return Fail(r.error());
    return one;
  }

 private:
  // True while a row is ready; the first call reports the row Query fetched.
  Result<bool> Next();

  Rows(Statement stmt, bool has_row) : stmt_(std::move(stmt)), pending_(has_row), done_(!has_row) {}
  Statement stmt_;
  bool pending_;  // a fetched row not yet reported by Next
  bool done_;
};

// BEGIN … COMMIT on one connection; destruction without a successful Commit rolls
// back. Moveable, not copyable.
class Transaction {
 public:
  static Result<Transaction> Begin(sqlite3* db);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // On failure the transaction stays open and the destructor rolls it back.
  Result<void> Commit();
  sqlite3* conn() const { return db_; }

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  bool open_ = true;
};

}  // namespace ruro::store::detail
