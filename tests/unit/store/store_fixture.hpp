// Test support for the store: a fresh temporary folder per test, a database opened
// in it, and a second raw SQLite connection for arranging and inspecting the file
// the way another program would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace ruro::store::testing {

// A new empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs sql (one or more statements) on a connection of its own; fails the test on error.
void RawExec(const std::filesystem::path& db, const std::string& sql);
// The same, returning SQLite's error message, or "" on success.
std::string RawExecError(const std::filesystem::path& db, const std::string& sql);
// Every row of a query, each as its columns' texts ("NULL" for null) joined by '|'.
std::vector<std::string> RawRows(const std::filesystem::path& db, const std::string& sql);
// The whole file as text: schema, then every table's rows in row id order.
std::string Dump(const std::filesystem::path& db);

// The message of a failed result, or "ok".
template <class T>
std::string ErrorText(const Result<T>& r) {
  return r ? std::string("ok") : r.error().message();
}

Timestamp At(std::int64_t seconds, std::int32_t nanos = 0, std::int32_t offset = 0, std::string zone = "GMT");

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the term "<year> <label>" and returns its key.
  std::string AddTerm(const std::string& year = "2025-2026", const std::string& label = "Term 1");
  void AddStudent(const std::string& id, const std::string& name = "Ama Mensah",
                  const std::string& cls = "JHS 1");

  TempDir dir_;
  std::filesystem::path path_;
  std::unique_ptr<DB> db_;
};

}  // namespace ruro::store::testing
