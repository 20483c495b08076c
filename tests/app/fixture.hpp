// AppTest runs the page's operations the way the page does: by name through the
// Bridge, JSON arguments in and JSON results out, on a fresh data folder per test,
// with open-file answers scripted in advance.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "app/dialogs.hpp"
#include "models/json.hpp"

namespace ruro::app::testing {

using Json = models::Json;
namespace fs = std::filesystem;

// Answers dialogs from queues filled by the test and records every request; a
// dialog nobody scripted fails, so an unexpected dialog shows up as an error.
class ScriptedDialogs : public Dialogs {
 public:
  void AnswerOpen(Result<std::string> answer);
  void AnswerSave(Result<std::string> answer);
  Result<std::string> OpenFile(const OpenFileRequest& request) override;
  Result<std::string> SaveFile(const SaveFileRequest& request) override;

  std::vector<OpenFileRequest> OpenRequests() const;
  std::size_t SaveRequestCount() const;
  std::vector<SaveFileRequest> SaveRequests() const;

 private:
  mutable std::mutex mu_;
  std::deque<Result<std::string>> open_answers_;
  std::deque<Result<std::string>> save_answers_;
  std::vector<OpenFileRequest> open_requests_;
  std::vector<SaveFileRequest> save_requests_;
};

// A folder under the test's temporary area, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs sql on the database file at path through a connection of its own, as another program could.
void ExecSqlOn(const fs::path& path, const std::string& sql);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The operation's result, or its error, exactly as the page would get it.
  Result<Json> Call(std::string_view op, const Json& args = Json::array());
  // The result of an operation that must succeed; a failure fails the test.
  Json Ok(std::string_view op, const Json& args = Json::array());
  // The message of an operation that must fail; a success fails the test.
  std::string Err(std::string_view op, const Json& args = Json::array());

  // Creates the term "year label" and makes it current.
  void UseTerm(const std::string& year, const std::string& label);
  // Commits a score sheet in overwrite mode; must succeed.
  void Import(const std::string& csv, const std::string& class_name, const std::string& subject);

  // Writes bytes to a file inside the temporary folder and returns its path.
  std::string WriteFile(const std::string& name, std::string_view bytes);

  fs::path DataDir() const { return tmp_.path() / "data"; }
  fs::path AssetsDir() const { return DataDir() / "assets"; }
  fs::path DbPath() const { return DataDir() / "radaruv-ruro.db"; }
  // Runs SQL on the program's database file through a second connection.
  void ExecSql(const std::string& sql) { ExecSqlOn(DbPath(), sql); }

  TempDir tmp_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<App> app_;
  Bridge bridge_;
};

// "StudentID,StudentName,ClassScore,ExamScore\n" followed by the given lines.
std::string ScoreSheet(std::initializer_list<std::string_view> rows);
// "StudentID,DaysPresent,TotalSchoolDays\n" followed by the given lines.
std::string AttendanceSheet(std::initializer_list<std::string_view> rows);
// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const fs::path& path);
// The names of the files in dir, sorted; empty when dir does not exist.
std::vector<std::string> FileNames(const fs::path& dir);

}  // namespace ruro::app::testing
