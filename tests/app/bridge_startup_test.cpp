// The bridge's own failures and the start-up of the data folder and database.
#include <fmt/format.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/gofmt.hpp"
#include "fixture.hpp"
#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::app::testing {
namespace {

using BridgeTest = AppTest;

// The check runs one way: each operation listed here must be bound, while a bound operation
// missing from the list does not fail the test. Adding an operation for the page therefore means
// adding its name here too. The second loop is the other half and holds the names that must stay
// unbound.
TEST_F(BridgeTest, OffersEveryPageOperation) {
  const std::vector<std::string> names = bridge_.Names();
  for (const char* op : {"GetSettings",
                         "SaveSettings",
                         "ListTerms",
                         "CurrentTerm",
                         "CreateTerm",
                         "SetCurrentTerm",
                         "PreviewImport",
                         "CommitImport",
                         "GetRoster",
                         "GetImportHistory",
                         "UpdateStudentDetails",
                         "AddStudent",
                         "PreviewClassList",
                         "CommitClassList",
                         "DownloadClassListTemplate",
                         "PreviewAttendanceImport",
                         "CommitAttendanceImport",
                         "BulkSaveDisposition",
                         "GetStudentTermMeta",
                         "SaveStudentTermMeta",
                         "GetClassSummary",
                         "GetReportCard",
                         "PreviewPromotion",
                         "CommitPromotion",
                         "PickAndSaveImage",
                         "PickAndSaveStudentPhoto",
                         "ReadImageAsDataURI",
                         "ListBackups",
                         "BackUpNow",
                         "RestoreBackup"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), op), names.end()) << op;
  }
  // Internal steps are never reachable from the page.
  for (const char* internal : {"currentTermOrErr", "classSummaryWithHistory", "buildClassSummary", "Startup",
                               "Shutdown", "startup"}) {
    // Names are compared exactly, case included, which is why both "Startup" and "startup" are
    // listed.
    EXPECT_EQ(std::find(names.begin(), names.end(), internal), names.end()) << internal;
  }
}

// An internal step gets the same reply as a name that does not exist. For a known name the number
// of arguments must match exactly, so too many are refused like too few: GetSettings takes none
// and rejects one.
TEST_F(BridgeTest, RefusesCallsThatCannotBeDecoded) {
  static const struct {
    const char* op;
    Json args;
    const char* want;
  } kCases[] = {
      {"Nope", Json::array(), R"(unknown operation "Nope")"},
      {"currentTermOrErr", Json::array(), R"(unknown operation "currentTermOrErr")"},
      {"GetRoster", Json::array(), "GetRoster: expected 1 argument(s), got 0"},
      {"GetSettings", Json::array({1}), "GetSettings: expected 0 argument(s), got 1"},
      {"CommitImport", Json::array({"csv", "JHS 1", "Maths", "me"}),
       "CommitImport: expected 5 argument(s), got 4"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Err(c.op, c.args), c.want) << c.op << " " << c.args.dump();
  }
}

// Each case passes the right number of arguments, so the refusal comes from decoding a value.
// Positions in the message count from 1: "yes" is the fifth argument of CommitImport, where a
// boolean belongs. A fault inside an object is named by its path, as in Classes[0].Name.
TEST_F(BridgeTest, WrongArgumentTypeNamesOperationAndArgumentAndDoesNotRun) {
  static const struct {
    const char* op;
    Json args;
    const char* prefix;  // the operation, the argument, then where in it
    const char* detail;
  } kCases[] = {
      {"SetCurrentTerm", Json::array({42}), "SetCurrentTerm: argument 1", "expected a string"},
      {"CommitImport", Json::array({"csv", "JHS 1", "Maths", "me", "yes"}), "CommitImport: argument 5",
       "expected a boolean"},
      {"CreateTerm", Json::array({{{"AcademicYear", "2024/2025"}, {"Label", 3}}}), "CreateTerm: argument 1",
       "Label"},
      {"SaveSettings", Json::array({{{"Classes", {{{"Name", 7}}}}}}), "SaveSettings: argument 1",
       "Classes[0].Name"},
      {"BulkSaveDisposition", Json::array({"not a list"}), "BulkSaveDisposition: argument 1",
       "expected an array"},
  };
  for (const auto& c : kCases) {
    const std::string message = Err(c.op, c.args);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the message starts with the prefix. The text between prefix and detail is left open.
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
  }
  // Neither the term nor the settings were touched by the refused calls.
  EXPECT_EQ(Ok("ListTerms"), Json::array());
  // The test begins with no terms and no classes, so a refused CreateTerm or SaveSettings that had
  // run anyway would leave an entry in one of these lists.
  EXPECT_EQ(Ok("GetSettings")["Classes"], Json::array());
}

// The order matters: the term is created before it is selected, and selected before the scores are
// imported, which put S1 into it for the last call.
TEST_F(BridgeTest, OperationsReturningOnlyAnErrorResolveToNull) {
  // The inner braces hold pairs that start with a string, so they become one JSON object, and the
  // call has a single argument.
  EXPECT_EQ(Ok("CreateTerm", Json::array({{{"AcademicYear", "2024/2025"}, {"Label", "Term 1"}}})), nullptr);
  // A term is selected by its year and label joined with a space: "2024/2025" and "Term 1" give
  // "2024/2025 Term 1".
  EXPECT_EQ(Ok("SetCurrentTerm", Json::array({"2024/2025 Term 1"})), nullptr);
  EXPECT_EQ(Ok("SaveSettings", Json::array({Ok("GetSettings")})), nullptr);
  Import(ScoreSheet({"S1,Ama,30,50"}), "JHS 1", "Maths");
  EXPECT_EQ(Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S1"}}})), nullptr);
}

// Refusals by the bridge for wrong arguments start with the operation's name and a colon. A
// failure from the operation itself, here because no term was selected, must reach the page as the
// bare sentence.
TEST_F(BridgeTest, FailureReasonIsTheMessageWithNoPrefix) {
  EXPECT_EQ(Err("GetRoster", Json::array({"JHS 1"})),
            "no current term is set; create and select one on the Settings screen first");
}

TEST(StartupTest, DataFolderIsInTheUserConfigurationFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "XDG_CONFIG_HOME and HOME choose nothing on Windows; its own case checks the roaming "
                  "application-data folder";
#endif
  // Copies the value into a string, because the pointer from getenv may not survive later changes
  // to the environment. An unset variable gives nullopt and so stays distinct from an empty one.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) {
      test_platform::SetEnv(name, *v);
    } else {
      test_platform::UnsetEnv(name);
    }
  };
  // The environment belongs to the whole process, so both values are taken before the loop changes
  // them and put back after it.
  const auto xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
  static const struct {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* want;
  } kCases[] = {
      {"/srv/cfg", "/home/ama", "/srv/cfg/radaruv-ruro"},
      {"relative/cfg", "/home/ama", "/home/ama/.config/radaruv-ruro"},  // a relative XDG path is invalid
      {nullptr, "/home/ama", "/home/ama/.config/radaruv-ruro"},
      {nullptr, nullptr, "./radaruv-ruro"},  // the working folder when nothing is known
  };
  for (const auto& c : kCases) {
    restore("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
    restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
    // EXPECT and not ASSERT: a failing case must not leave the test before the variables are
    // restored.
    EXPECT_EQ(DefaultDataDir(), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
  restore("XDG_CONFIG_HOME", xdg);
  restore("HOME", home);
}

#ifdef _WIN32
// Windows's own: the roaming application-data folder, which the system also names in %APPDATA%.
TEST(StartupTest, DataFolderIsInTheRoamingApplicationData) {
  const char* appdata = std::getenv("APPDATA");
  ASSERT_NE(appdata, nullptr);
  const std::string dir = DefaultDataDir();
  // Either separator is accepted before the folder's name.
  EXPECT_TRUE(dir.ends_with("\\radaruv-ruro") || dir.ends_with("/radaruv-ruro")) << dir;
  std::error_code ec;
  // equivalent asks whether both paths lead to the same folder on disk, so differences in spelling
  // do not matter. With ec passed, a missing folder gives false and a reason to print instead of
  // an exception.
  EXPECT_TRUE(fs::equivalent(platform::FromUtf8(dir).parent_path(), platform::FromUtf8(appdata), ec))
      << dir << " is not in " << appdata << " " << ec.message();
}
#endif

TEST(StartupTest, DataFolderUnderARegularFileCannotBeCreated) {
  TempDir tmp;
  const fs::path blocker = tmp.path() / "blocker";
  // The temporary stream closes at the end of this statement, so the file is on disk before
  // Startup runs.
  std::ofstream(blocker) << "x";
  const std::string dir = (blocker / "radaruv-ruro").string();
  ScriptedDialogs dialogs;
  App app(dialogs);
  auto started = app.Startup(dir);
  ASSERT_FALSE(started);
  // A path that goes through a regular file fails with ENOTDIR. The expected text is built with
  // strerror, so it follows the platform's own wording.
  EXPECT_EQ(started.error().message(), fmt::format("radaruv Ruro: could not create app data folder {}: {}",
                                                   Quote(dir), std::strerror(ENOTDIR)));
}

TEST(StartupTest, DatabaseFileThatIsNotADatabaseFails) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "radaruv-ruro";
  fs::create_directories(dir);
  const std::string junk(4096, 'J');
  std::ofstream(dir / "radaruv-ruro.db", std::ios::binary) << junk;
  ScriptedDialogs dialogs;
  App app(dialogs);
  auto started = app.Startup(dir.string());
  ASSERT_FALSE(started);
  // The junk is noticed only in the migration step, so the message carries both stages. What
  // follows comes from below and is checked only for not being empty.
  const std::string prefix = "radaruv Ruro: could not open database: migrate database: ";
  EXPECT_EQ(started.error().message().rfind(prefix, 0), 0u) << started.error().message();
  EXPECT_GT(started.error().message().size(), prefix.size());
  // The file is left as it was.
  std::ifstream in(dir / "radaruv-ruro.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST(StartupTest, CreatesFolderAndParentsWithMode0755) {
  TempDir tmp;
  // Neither "config" nor the folder inside it exists yet, so Startup has to create both levels.
  const fs::path dir = tmp.path() / "config" / "radaruv-ruro";
  // Windows folders have no mode bits and no umask.
#ifndef _WIN32
  const mode_t old_mask = umask(0);  // a permissive mask must not widen the folder's bits
#endif
  ScriptedDialogs dialogs;
  App app(dialogs);
  auto started = app.Startup(dir.string());
#ifndef _WIN32
  // Restored before the first ASSERT, which would otherwise return early and leave the whole test
  // process with a mask of 0.
  umask(old_mask);
#endif
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_EQ(app.appDataDir(), dir.string());
  for (const fs::path& p : {dir, dir.parent_path()}) {
#ifdef _WIN32
    EXPECT_TRUE(fs::is_directory(p)) << p;
#else
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    // 07777 drops the file type but keeps the set-id and sticky bits, so the mode must be 0755 and
    // nothing more.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << p;
#endif
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "radaruv-ruro.db"));
}

// Three starts share one folder: the first fills it, the second only starts and stops, and the
// third reads everything back through the bridge.
TEST(StartupTest, SecondStartOverTheSameFolderChangesNothing) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "radaruv-ruro";
  ScriptedDialogs dialogs;
  Json settings, terms, roster;
  {
    App app(dialogs);
    ASSERT_TRUE(app.Startup(dir.string()));
    Bridge bridge;
    BindOperations(bridge, app);
    // The settings are read, changed and saved whole, so the fields not set here keep their
    // values.
    auto s = *bridge.Call("GetSettings", Json::array());
    s["School"]["Name"] = "Asempa Methodist JHS";
    s["Classes"] = {{{"Name", "JHS 1"}, {"Level", "JHS"}}};
    ASSERT_TRUE(bridge.Call("SaveSettings", Json::array({s})));
    ASSERT_TRUE(
        bridge.Call("CreateTerm", Json::array({{{"AcademicYear", "2024/2025"}, {"Label", "Term 1"}}})));
    ASSERT_TRUE(bridge.Call("SetCurrentTerm", Json::array({"2024/2025 Term 1"})));
    ASSERT_TRUE(
        bridge.Call("CommitImport", Json::array({ScoreSheet({"S1,Ama,30,50"}), "JHS 1", "Maths", "", true})));
    settings = *bridge.Call("GetSettings", Json::array());
    terms = *bridge.Call("ListTerms", Json::array());
    roster = *bridge.Call("GetRoster", Json::array({"JHS 1"}));
    app.Shutdown();
  }
  // Read after the first App has shut down and gone out of scope, so these are the bytes it
  // finally left.
  const std::string before = ReadFile(dir / "radaruv-ruro.db");
  {
    App app(dialogs);
    ASSERT_TRUE(app.Startup(dir.string()));
    app.Shutdown();
  }
  // Compared before the third start, so that only the second can have caused a difference.
  EXPECT_EQ(ReadFile(dir / "radaruv-ruro.db"), before) << "a second start rewrote the database";
  // Beside the database only the day's backup, which the second start made.
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"backups", "radaruv-ruro.db"}));
  App app(dialogs);
  ASSERT_TRUE(app.Startup(dir.string()));
  Bridge bridge;
  BindOperations(bridge, app);
  // Equal bytes show that the file was not rewritten; these calls show that a fresh App also reads
  // the same settings, terms and roster from it.
  EXPECT_EQ(*bridge.Call("GetSettings", Json::array()), settings);
  EXPECT_EQ(*bridge.Call("ListTerms", Json::array()), terms);
  EXPECT_EQ(*bridge.Call("GetRoster", Json::array({"JHS 1"})), roster);
}

}  // namespace
}  // namespace ruro::app::testing
