/*
 * Gives store tests a throwaway folder with an open database in it, and raw SQLite access to the
 * same file that goes around the store. The raw helpers all end in Run, which opens a connection,
 * executes the text and closes it again, so none is kept between calls. SetUp fills path_ and db_
 * before a test body runs; the Add helpers need db_ to be open.
 */
#include "store_fixture.hpp"

#include <sqlite3.h>

#include <atomic>
#include <random>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::store::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // Process id, counter and random number together keep folders apart between parallel test
  // processes and within one. create_directories accepts an existing folder, so separation rests
  // on the name alone.
  path_ = fs::temp_directory_path() / ("ruro-store-" + std::to_string(test_platform::ProcessId()) + "-" +
                                       std::to_string(counter++) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload does not report failure by throwing; an exception leaving a destructor
  // would end the process.
  fs::remove_all(path_, ec);
}

namespace {

// Row callback for sqlite3_exec: a row (1, NULL, 'a') becomes "1|NULL|a". Returning anything but 0
// would abort the query.
int Collect(void* out, int n, char** values, char**) {
  std::string row;
  for (int i = 0; i < n; ++i) {
    if (i > 0) row += '|';
    row += values[i] != nullptr ? values[i] : "NULL";
  }
  static_cast<std::vector<std::string>*>(out)->push_back(std::move(row));
  return 0;
}

std::string Run(const fs::path& path, const std::string& sql, std::vector<std::string>* rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(platform::ToUtf8(path).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The message belongs to it, so it
    // is copied before the close.
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    return message;
  }
  // Another connection, such as the fixture's own, may hold a lock; wait up to five seconds before
  // giving up.
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  std::string message;
  if (sqlite3_exec(db, sql.c_str(), rows != nullptr ? Collect : nullptr, rows, &err) != SQLITE_OK) {
    message = err != nullptr ? err : "error";
  }
  sqlite3_free(err);
  sqlite3_close(db);
  return message;
}

}  // namespace

void RawExec(const fs::path& db, const std::string& sql) {
  const std::string err = Run(db, sql, nullptr);
  // A failed ASSERT returns from this helper alone; the calling test carries on, marked as failed.
  ASSERT_EQ(err, "") << sql;
}

std::string RawExecError(const fs::path& db, const std::string& sql) {
  return Run(db, sql, nullptr);
}

std::vector<std::string> RawRows(const fs::path& db, const std::string& sql) {
  std::vector<std::string> rows;
  const std::string err = Run(db, sql, &rows);
  EXPECT_EQ(err, "") << sql;
  return rows;
}

std::string Dump(const fs::path& db) {
  std::string out;
  for (const auto& line : RawRows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
    out += line + "\n";
  }
  for (const auto& table : RawRows(db,
                                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                                   "'sqlite_sequence' ORDER BY name")) {
    out += "== " + table + "\n";
    // Ordering by rowid makes dumps comparable, but needs tables that have a row id.
    for (const auto& row : RawRows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid")) out += row + "\n";
  }
  return out;
}

Timestamp At(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Timestamp t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  t.zone = std::move(zone);
  return t;
}

void StoreTest::SetUp() {
  path_ = dir_.path() / "radaruv-ruro.db";
  auto db = Open(path_.string());
  ASSERT_TRUE(db) << db.error().message();
  db_ = std::move(*db);
}

void StoreTest::TearDown() {
  // TearDown runs even when SetUp failed, and then db_ is null.
  if (db_) {
    EXPECT_EQ(ErrorText(db_->Close()), "ok");
  }
  db_.reset();
}

std::string StoreTest::AddTerm(const std::string& year, const std::string& label) {
  models::Term t;
  t.AcademicYear = year;
  t.Label = label;
  auto r = db_->CreateTerm(t);
  EXPECT_TRUE(r) << r.error().message();
  return year + " " + label;
}

void StoreTest::AddStudent(const std::string& id, const std::string& name, const std::string& cls) {
  auto r = db_->UpsertStudentIdentity(id, name, cls);
  EXPECT_TRUE(r) << r.error().message();
}

}  // namespace ruro::store::testing
