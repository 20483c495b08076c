/*
 * Drives the program's operations in tests, with no page and no real dialogs. SetUp starts an App
 * on a folder inside the TempDir, hands it the scripted dialogs and binds the operations to the
 * bridge; Call goes through that bridge, Ok and Err judge what it returns, and UseTerm and Import
 * are built on Ok. A dialog's answer has to be queued before the operation that opens the dialog,
 * because OpenFile and SaveFile take the front of their queue or fail. The free functions build
 * sheets, read files back and reach the database through a connection of their own.
 */
#include "fixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::app::testing {

void ScriptedDialogs::AnswerOpen(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  open_answers_.push_back(std::move(answer));
}

Result<std::string> ScriptedDialogs::OpenFile(const OpenFileRequest& request) {
  std::lock_guard lock(mu_);
  // Recorded before the queue is checked, so a dialog nobody scripted still shows in OpenRequests.
  open_requests_.push_back(request);
  if (open_answers_.empty()) return Fail("test: open-file dialog not scripted");
  auto answer = std::move(open_answers_.front());
  open_answers_.pop_front();
  return answer;
}

Result<std::string> ScriptedDialogs::SaveFile(const SaveFileRequest& request) {
  std::lock_guard lock(mu_);
  save_requests_.push_back(request);
  if (save_answers_.empty()) return Fail("test: save-file dialog not scripted");
  // Each answer serves one dialog, in the order queued; it is moved out first because pop_front
  // destroys the element.
  auto answer = std::move(save_answers_.front());
  save_answers_.pop_front();
  return answer;
}

void ScriptedDialogs::AnswerSave(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  save_answers_.push_back(std::move(answer));
}

std::vector<SaveFileRequest> ScriptedDialogs::SaveRequests() const {
  std::lock_guard lock(mu_);
  return save_requests_;
}

std::vector<OpenFileRequest> ScriptedDialogs::OpenRequests() const {
  std::lock_guard lock(mu_);
  return open_requests_;
}

std::size_t ScriptedDialogs::SaveRequestCount() const {
  std::lock_guard lock(mu_);
  return save_requests_.size();
}

TempDir::TempDir() {
  const std::string dir = test_platform::MakeTempDir("app-test-");
  // With an empty path_, DataDir() would be the relative path "data" and tests would write into
  // the working directory, so the run stops here.
  if (dir.empty()) std::abort();
  path_ = platform::FromUtf8(dir);
}

TempDir::~TempDir() {
  // With an error code, a file that cannot be removed raises no exception; one leaving a
  // destructor would end the whole run.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void AppTest::SetUp() {
  app_ = std::make_unique<App>(dialogs_);
  auto started = app_->Startup(DataDir().string());
  // A failure here returns before the operations are bound; GoogleTest then skips the test body
  // but still runs TearDown.
  ASSERT_TRUE(started) << started.error().message();
  BindOperations(bridge_, *app_);
}

void AppTest::TearDown() {
  if (app_) app_->Shutdown();
}

Result<Json> AppTest::Call(std::string_view op, const Json& args) {
  return bridge_.Call(op, args);
}

Json AppTest::Ok(std::string_view op, const Json& args) {
  auto result = Call(op, args);
  EXPECT_TRUE(result) << op << " " << args.dump() << ": " << result.error().message();
  // A failed expectation does not end the test, so the caller gets a null value to go on with.
  return result ? *result : Json();
}

std::string AppTest::Err(std::string_view op, const Json& args) {
  auto result = Call(op, args);
  EXPECT_FALSE(result) << op << " " << args.dump() << " succeeded with " << result->dump();
  return result ? "<no error>" : result.error().message();
}

void AppTest::UseTerm(const std::string& year, const std::string& label) {
  Ok("CreateTerm", Json::array({{{"AcademicYear", year}, {"Label", label}}}));
  // The current term is named by year, a space and label: "2024/2025" and "Term 1" give "2024/2025
  // Term 1".
  Ok("SetCurrentTerm", Json::array({year + " " + label}));
}

void AppTest::Import(const std::string& csv, const std::string& class_name, const std::string& subject) {
  Ok("CommitImport", Json::array({csv, class_name, subject, "Mr. Tetteh", true}));
}

std::string AppTest::WriteFile(const std::string& name, std::string_view bytes) {
  const fs::path path = tmp_.path() / name;
  // The name may hold folders, as in "My Pictures/Crest.PNG", and opening a stream creates none.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ExecSqlOn(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::ToUtf8(path).c_str(), &db), SQLITE_OK);
  // The App may hold a lock on the same database; this waits up to five seconds for it instead of
  // failing at once.
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The text is copied before it is freed, and the connection is closed before the assertion,
  // which returns on failure.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << message;
}

std::string ScoreSheet(std::initializer_list<std::string_view> rows) {
  std::string csv = "StudentID,StudentName,ClassScore,ExamScore\n";
  for (auto row : rows) csv.append(row).append("\n");
  return csv;
}

std::string AttendanceSheet(std::initializer_list<std::string_view> rows) {
  std::string csv = "StudentID,DaysPresent,TotalSchoolDays\n";
  for (auto row : rows) csv.append(row).append("\n");
  return csv;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec, so the loop body never runs and the list stays empty. Directory
  // order is unspecified, hence the sort below.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(platform::ToUtf8(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ruro::app::testing
