/*
 * Keeps the school's terms and the flag that marks one of them as current. The sequence of terms
 * is their rowid order, not their dates: listing, the choice of the current term and the search
 * for the previous one all rely on it. A term is created unflagged and becomes current only
 * through SetCurrentTerm, which moves the flag inside a transaction.
 */
#include <fmt/core.h>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;
using detail::Transaction;

namespace {

// ScanTerm reads these columns by position, so the two lists must stay in the same order.
constexpr const char* kTermColumns = "key, academic_year, label, vacation_date, reopening_date, is_current";

Result<void> ScanTerm(const Statement& row, models::Term& t) {
  return row.Scan(t.Key, t.AcademicYear, t.Label, t.VacationDate, t.ReopeningDate, t.Current);
}

// Reads at most one term; every failure, the row's included, is wrapped by phrase.
Result<std::optional<models::Term>> QueryOneTerm(sqlite3* conn, const std::string& sql,
                                                 const std::vector<detail::Value>& args,
                                                 std::string_view phrase) {
  auto rows = Rows::Query(conn, sql, args);
  if (!rows) return Wrap(phrase, rows.error());
  auto term = rows->ReadFirst<models::Term>(ScanTerm);
  if (!term) return Wrap(phrase, term.error());
  return *term;
}

}  // namespace

Result<std::vector<models::Term>> DB::ListTerms() {
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(conn_, fmt::format("SELECT {} FROM terms ORDER BY rowid", kTermColumns));
  if (!rows) return Wrap("list terms", rows.error());
  return rows->ReadAll<models::Term>("scan term", ScanTerm);
}

// Should several rows carry the flag, the one with the lowest rowid wins; with none flagged the
// optional is empty.
Result<std::optional<models::Term>> DB::CurrentTerm() {
  std::lock_guard lock(mu_);
  return QueryOneTerm(
      conn_, fmt::format("SELECT {} FROM terms WHERE is_current = 1 ORDER BY rowid LIMIT 1", kTermColumns),
      {}, "load current term");
}

// The key is built here from year and label, and term.Key and term.Current are ignored:
// "2024/2025" and "Term 1" give "2024/2025 Term 1". PreviousTerm and SetCurrentTerm expect exactly
// this text.
Result<void> DB::CreateTerm(const models::Term& term) {
  std::lock_guard lock(mu_);
  const std::string key = term.AcademicYear + " " + term.Label;
  auto insert =
      Statement::Prepare(conn_,
                         "INSERT INTO terms (key, academic_year, label, vacation_date, reopening_date, "
                         "is_current) VALUES (?, ?, ?, ?, ?, 0)");
  if (auto r =
          detail::Exec(insert, {key, term.AcademicYear, term.Label, term.VacationDate, term.ReopeningDate});
      !r) {
    return Wrap(fmt::format("create term {}", Quote(key)), r.error());
  }
  return {};
}

Result<void> DB::SetCurrentTerm(const std::string& key) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin set current term", tx.error());
  // Clearing every row first means that at most one is flagged afterwards, whichever was current
  // before. The transaction keeps the state with no current term from being stored if a later step
  // fails.
  if (auto r = detail::ExecScript(conn_, "UPDATE terms SET is_current = 0"); !r) {
    return Wrap("clear current term flag", r.error());
  }
  auto set = Statement::Prepare(conn_, "UPDATE terms SET is_current = 1 WHERE key = ?");
  if (auto r = detail::Exec(set, {key}); !r)
    return Wrap(fmt::format("set current term {}", Quote(key)), r.error());
  // The roll-back on the way out restores the flag of the term current before.
  if (set->Changes() == 0) return Fail(fmt::format("no such term {}", Quote(key)));
  return tx->Commit();
}

// Finds the term with the nearest lower rowid, so gaps do not matter: with rowids 1, 2 and 4, the
// key of 4 gives 2. The first term has no predecessor and gives an empty optional.
Result<std::optional<models::Term>> DB::PreviousTerm(const std::string& key) {
  std::lock_guard lock(mu_);
  // An unknown key gives a NULL bound, which no row id is below.
  return QueryOneTerm(
      conn_,
      fmt::format("SELECT {} FROM terms WHERE rowid < (SELECT rowid FROM terms WHERE key = ?) "
                  "ORDER BY rowid DESC LIMIT 1",
                  kTermColumns),
      {key}, fmt::format("load previous term for {}", Quote(key)));
}

}  // namespace ruro::store
