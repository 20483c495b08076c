// Backups and restore: whole copies of the database with the pictures it names,
// made by hand, before promotion and at the first start of a day, and put back
// only from a copy that is whole and this program's.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "base/gofmt.hpp"
#include "fixture.hpp"
#include "platform/paths.hpp"

namespace ruro::app::testing {
namespace {

using ::testing::HasSubstr;

// The one-row, one-column answer of sql on the database file at path.
std::string QueryOn(const fs::path& path, const std::string& sql) {
  // Both handles start as null because the cleanup below runs whichever step fails, and SQLite
  // takes a null handle there as nothing to do.
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Stays in place when opening, preparing or stepping fails, so the caller's comparison fails
  // with a readable value.
  std::string value = "<error>";
  // Opening read-only means that a wrong path is an error and does not create an empty database.
  if (sqlite3_open_v2(platform::ToUtf8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    // The text belongs to the statement, so it is copied before the statement is finalized.
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  // The statement goes first: SQLite refuses to close a connection that still has one open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// One entry of a zip file: its name and bytes; declared, when set, is the size its
// index claims in place of the true one.
struct ZipEntry {
  // The declared size can be left out, so most entries are written as just a name and its bytes.
  ZipEntry(std::string name, std::string bytes, std::optional<std::uint64_t> declared = std::nullopt)
      : name(std::move(name)), bytes(std::move(bytes)), declared(declared) {}
  std::string name;
  std::string bytes;
  std::optional<std::uint64_t> declared;
};

// Writes a zip of entries at path, as another zip program could.
void WriteZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(platform::ToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  // The assertions end only this function, which must therefore return void; a caller carries on
  // with whatever was written.
  ASSERT_NE(zip, nullptr);
  for (const auto& e : entries) {
    const bool raw = e.declared.has_value();
    // A raw entry is stored as given, so its index can claim any size.
    ASSERT_EQ(zipOpenNewFileInZip2_64(zip, e.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                      raw ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, 1),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
    if (raw) {
      // Closing a raw entry takes the size and checksum from the caller: the declared size and a
      // checksum of 0 go into the index unchecked.
      ASSERT_EQ(zipCloseFileInZipRaw64(zip, *e.declared, 0), ZIP_OK);
    } else {
      // For an ordinary entry the library works out both the size and the checksum itself.
      ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The entries of the zip at path in their order, with their bytes.
std::vector<std::pair<std::string, std::string>> ReadZip(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  unzFile zip = unzOpen64(platform::ToUtf8(path).c_str());
  // A file that does not open as a zip gives an empty list, so a test should check the number of
  // entries before it indexes them.
  if (zip == nullptr) return entries;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512] = {};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The buffer gets the size named in the index, so a single read fetches the whole entry.
    std::string bytes(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(zip);
    entries.emplace_back(name, std::move(bytes));
  }
  unzClose(zip);
  return entries;
}

// Starts each test from the same small school, whose database names two pictures, so a backup has
// both rows and files to carry. The helpers change that state, restart the app on the same folder
// or read back what a restore should have brought back. SetUp makes no backup, so tests can count
// backups from zero.
class BackupsTest : public AppTest {
 protected:
  // JHS 1: Ama (promoted in Term 3) and Kofi (repeating); the school has a logo and Ama a photo.
  void SetUp() override {
    AppTest::SetUp();
    UseTerm("2024/2025", "Term 3");
    Import(ScoreSheet({"S1,Ama,30,50", "S2,Kofi,20,40"}), "JHS 1", "Mathematics");
    // The two statuses decide the promotion later: S1 moves to JHS 2 and S2 is kept back.
    Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S1"}, {"PromotionStatus", "Promoted"}}}));
    Ok("SaveStudentTermMeta", Json::array({{{"StudentID", "S2"}, {"PromotionStatus", "Repeated"}}}));
    SetLogo("first crest");
    // The answer is set before the operation that opens the dialog asks for it.
    dialogs_.AnswerOpen(WriteFile("ama.jpg", "Ama's photo"));
    Ok("PickAndSaveStudentPhoto", Json::array({"S1"}));
  }

  // Chooses a logo with these bytes; it is stored as assets/logo.png whatever it was before.
  void SetLogo(std::string_view bytes) {
    // The stored logo keeps one name, so a second call overwrites the first file. A backup that
    // merely pointed at the live picture would lose the old one.
    dialogs_.AnswerOpen(WriteFile("crest.png", bytes));
    const Json path = Ok("PickAndSaveImage", Json::array({"logo"}));
    Json settings = Ok("GetSettings");
    // The path has to be in the saved settings, because a backup copies only the pictures the
    // database names.
    settings["School"]["LogoPath"] = path;
    Ok("SaveSettings", Json::array({settings}));
  }

  // Stops the program and starts it again on the same data folder.
  void Restart() {
    // The order matters. The operations are bound to the running app, so they are dropped first.
    // The old app is then shut down before the new one is made, because the assignment builds the
    // new object before it destroys the old one, and both use the same database.
    bridge_ = Bridge();
    app_->Shutdown();
    app_ = std::make_unique<App>(dialogs_);
    auto started = app_->Startup(DataDir().string());
    ASSERT_TRUE(started) << started.error().message();
    // The bridge is empty after the reset, so the operations must be bound to the new app before
    // any call.
    BindOperations(bridge_, *app_);
  }

  Json Promote() {
    const Json mappings = {{{"SourceClass", "JHS 1"}, {"TargetClass", "JHS 2"}}};
    // A refused promotion becomes a null value, which equals no set of counts, so the comparison
    // in the test fails instead of the helper.
    return Call("CommitPromotion", Json::array({mappings, "2024/2025 Term 3", Json::array()}))
        .value_or(Json());
  }

  std::vector<std::string> Roster(const std::string& class_name) {
    std::vector<std::string> ids;
    // Keeps the order of the roster, so the tests compare order as well as membership.
    for (const auto& e : Ok("GetRoster", Json::array({class_name}))) ids.push_back(e["Student"]["ID"]);
    return ids;
  }

  std::vector<std::string> Reasons() {
    std::vector<std::string> reasons;
    // Newest first, as the list gives them.
    for (const auto& b : Ok("ListBackups")) reasons.push_back(b["Reason"]);
    return reasons;
  }

  std::string SchoolName() { return Ok("GetSettings")["School"]["Name"]; }
  void RenameSchool(const std::string& name) {
    Json settings = Ok("GetSettings");
    settings["School"]["Name"] = name;
    Ok("SaveSettings", Json::array({settings}));
  }

  fs::path BackupsDir() const { return DataDir() / "backups"; }
  // SaveBackupCopy answered with a file in the temporary folder; the file's path.
  fs::path SaveCopy() {
    const fs::path path = tmp_.path() / "copy.zip";
    dialogs_.AnswerSave(path.string());
    // The operation answers with the path it wrote to, which must be the one chosen in the dialog.
    EXPECT_EQ(Ok("SaveBackupCopy"), path.string());
    return path;
  }
  // Returns the result unopened, so the same helper serves restores that succeed and those that
  // must be refused.
  Result<Json> RestoreFromFile(const fs::path& path) {
    dialogs_.AnswerOpen(path.string());
    return Call("RestoreBackupFromFile");
  }
  // Makes an empty folder that the list takes for a backup of that name.
  void FakeBackup(const std::string& name) { WriteFile("data/backups/" + name + "/radaruv-ruro.db", "x"); }
};

TEST_F(BackupsTest, BackUpNowWritesOneSelfContainedCopyWithItsPictures) {
  // SetUp left two pictures, a logo and Ama's photo, and both have to be in the copy.
  const Json made = Ok("BackUpNow");
  const std::string name = made["Name"];
  EXPECT_EQ(made["Reason"], "by hand");
  // std::regex: GoogleTest's own matcher on Windows knows no classes or counts.
  EXPECT_TRUE(
      std::regex_match(name, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2} by hand")))
      << name;
  // When is the name's local time, as RFC 3339.
  const std::string when = made["When"];
  EXPECT_EQ(when.substr(0, 10), name.substr(0, 10));
  // The name uses hyphens in the time where the timestamp has colons, which Windows does not allow
  // in file names: 07-05-09 in the name is 07:05:09 in When.
  EXPECT_EQ(when.substr(11, 8), name.substr(11, 2) + ":" + name.substr(14, 2) + ":" + name.substr(17, 2));

  // One database file with no journal beside it, though the live one keeps a write-ahead log.
  const fs::path folder = BackupsDir() / name;
  EXPECT_EQ(FileNames(BackupsDir()), std::vector<std::string>{name});
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"assets", "radaruv-ruro.db"}));
  // The mode is stored in the database file itself, so this shows that the copy needs no log file
  // next to it to be complete.
  EXPECT_EQ(QueryOn(folder / "radaruv-ruro.db", "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(QueryOn(folder / "radaruv-ruro.db", "SELECT group_concat(name) FROM students ORDER BY id"),
            "Ama,Kofi");
  EXPECT_EQ(FileNames(folder / "assets"), (std::vector<std::string>{"logo.png", "student-S1-photo.jpg"}));
  EXPECT_EQ(ReadFile(folder / "assets" / "logo.png"), "first crest");
  // The size counts the pictures too: "first crest" and "Ama's photo" are 11 bytes each.
  EXPECT_EQ(made["Size"], fs::file_size(folder / "radaruv-ruro.db") + 11 + 11);

  // A second backup of the same reason in the same second gets a name of its own; the list is newest first.
  const Json second = Ok("BackUpNow");
  EXPECT_NE(second["Name"], made["Name"]);
  const Json list = Ok("ListBackups");
  ASSERT_EQ(list.size(), 2u);
  // The second backup must leave the first one's name, time and size as they were.
  EXPECT_EQ(list[1], made);
  EXPECT_EQ(list[0]["Reason"], "by hand");
}

TEST_F(BackupsTest, PicturesOutsideTheAssetsFolderAndMissingOnesAreNotCopied) {
  Json settings = Ok("GetSettings");
  // This file exists, but outside the assets folder; the next path lies inside the folder, but has
  // no file. Neither may stop the backup.
  settings["School"]["StampPath"] = WriteFile("elsewhere/stamp.png", "stamp");
  settings["School"]["HeadteacherSignaturePath"] = (AssetsDir() / "gone.png").string();
  Ok("SaveSettings", Json::array({settings}));
  const std::string name = Ok("BackUpNow")["Name"];
  EXPECT_EQ(FileNames(BackupsDir() / name / "assets"),
            (std::vector<std::string>{"logo.png", "student-S1-photo.jpg"}));
}

TEST_F(BackupsTest, PromotionBacksUpFirstAndRestoringThatBackupPutsEverythingBack) {
  // Ama is promoted and Kofi kept back, so the backup made just before differs from the live state
  // in a way the rosters show.
  ASSERT_EQ(Promote(), Json({{"Promoted", 1}, {"KeptBack", 1}, {"Skipped", 0}, {"Completed", 0}}));
  ASSERT_EQ(Roster("JHS 2"), std::vector<std::string>{"S1"});
  const Json list = Ok("ListBackups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Reason"], "before promotion");
  const std::string before_promotion = list[0]["Name"];

  // Changes after the backup: a new logo over the old file, a lost photo, a new name, a new picture.
  SetLogo("second crest");
  // Restoring must bring back a deleted picture as well as an overwritten one.
  fs::remove(AssetsDir() / "student-S1-photo.jpg");
  RenameSchool("Renamed School");
  WriteFile("data/assets/stamp.png", "new stamp");

  // Each change since the backup is checked on its own below: the rosters, the settings and the
  // files.
  Ok("RestoreBackup", Json::array({before_promotion}));
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(Roster("JHS 2"), std::vector<std::string>{});
  EXPECT_EQ(SchoolName(), "Your School Name");
  EXPECT_EQ(ReadFile(AssetsDir() / "logo.png"), "first crest");
  EXPECT_EQ(ReadFile(AssetsDir() / "student-S1-photo.jpg"), "Ama's photo");
  EXPECT_EQ(ReadFile(AssetsDir() / "stamp.png"), "new stamp") << "pictures the backup lacks stay";
  // The statuses were saved before the promotion, so they belong to the restored state.
  EXPECT_EQ(Ok("GetStudentTermMeta", Json::array({"S1"}))["PromotionStatus"], "Promoted");

  // The state replaced was backed up first, and comes back the same way.
  EXPECT_EQ(Reasons(), (std::vector<std::string>{"before restore", "before promotion"}));
  // Index 0 is the newest backup, the one made of the state that the first restore replaced.
  Ok("RestoreBackup", Json::array({Ok("ListBackups")[0]["Name"]}));
  EXPECT_EQ(Roster("JHS 2"), std::vector<std::string>{"S1"});
  EXPECT_EQ(SchoolName(), "Renamed School");
  // The backup of the replaced state had its own copy of the logo, so the second picture survived
  // being overwritten by the first restore.
  EXPECT_EQ(ReadFile(AssetsDir() / "logo.png"), "second crest");

  // The restored database is the live one in every way: it takes writes and opens again.
  Import(ScoreSheet({"S3,Esi,25,45"}), "JHS 1", "Mathematics");
  // Reopening from disk shows that the restored state was really stored and not just held by the
  // running app.
  Restart();
  // Ama is missing because the second restore brought the promotion back, and she is in JHS 2.
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S3", "S2"}));  // by name: Esi, Kofi
}

TEST_F(BackupsTest, RestoreKeepsTheJournalModeOfTheLiveDatabase) {
  // Read before the restore, since the copy itself is in "delete" mode and must not pass that on
  // to the live database.
  const std::string mode = QueryOn(DbPath(), "PRAGMA journal_mode");
  const std::string name = Ok("BackUpNow")["Name"];
  Ok("RestoreBackup", Json::array({name}));
  EXPECT_EQ(QueryOn(DbPath(), "PRAGMA journal_mode"), mode);
}

TEST_F(BackupsTest, ACopyFromBeforeAColumnIsUpgradedOnRestore) {
  const std::string name = Ok("BackUpNow")["Name"];
  // Only the copy loses the column; the live database keeps it, with a different value set below.
  ExecSqlOn(BackupsDir() / name / "radaruv-ruro.db",
            "ALTER TABLE settings DROP COLUMN promotion_min_average");
  Json settings = Ok("GetSettings");
  settings["PromotionMinAverage"] = 55;
  Ok("SaveSettings", Json::array({settings}));

  Ok("RestoreBackup", Json::array({name}));
  // The 40 cannot come from the live database, which held 55, nor from the copy, which had no such
  // column: it is filled in when the copy is upgraded.
  EXPECT_EQ(Ok("GetSettings")["PromotionMinAverage"], 40);
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(BackupsTest, ADamagedOrForeignCopyIsRefusedAndNothingIsReplaced) {
  // Each case spoils a fresh backup in its own way and names the message expected. An empty file
  // counts as a valid database without tables for SQLite, so it is refused for the missing table
  // and not as damaged.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* message;
  } kCases[] = {
      {"not a database",
       [](const fs::path& db) { std::ofstream(db, std::ios::trunc) << "StudentID,Name\nS1,Ama\n"; },
       "the copy is damaged or not a database: file is not a database"},
      {"empty", [](const fs::path& db) { std::ofstream(db, std::ios::trunc); },
       "the copy is not a radaruv Ruro database (it has no \"settings\" table)"},
      {"another program's",
       [](const fs::path& db) {
         // The file is removed first so that the SQL runs on a new database and not on the
         // backup's tables.
         fs::remove(db);
         ExecSqlOn(
             db,
             "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes (text) VALUES ('x')");
       },
       "the copy is not a radaruv Ruro database (it has no \"settings\" table)"},
      {"damaged",
       [](const fs::path& db) {
         // Garbage over the page of the learners' table: the schema still reads, the check does not pass.
         const std::string page = QueryOn(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'students'");
         // Opening for both reading and writing keeps the rest of the file; writing alone would
         // truncate it.
         std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
         // SQLite numbers its pages from 1, so with pages of 4096 bytes page 5 starts at offset
         // 16384.
         f.seekp((std::stoll(page) - 1) * 4096);
         // 300 bytes are enough to cover the header at the start of the page, without which the
         // table cannot be read.
         f << std::string(300, '\x5a');
       },
       "the copy is damaged: database disk image is malformed"},
      {"an index out of step with its table",
       [](const fs::path& db) {
         // The index is built on the names and then redefined as being on the class, so its stored
         // entries no longer match the rows. Table and index are each well formed; only a check
         // that compares the two finds this.
         ExecSqlOn(db,
                   "CREATE INDEX students_by_name ON students (name); PRAGMA writable_schema = ON; "
                   "UPDATE sqlite_schema SET sql = 'CREATE INDEX students_by_name ON students (class)' "
                   "WHERE name = 'students_by_name'");
       },
       "the copy is damaged: row 1 missing from index students_by_name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The copy is made under one school name and the live state gets another, so a restore that
    // went through by mistake would show as "Before".
    RenameSchool("Before");
    const std::string name = Ok("BackUpNow")["Name"];
    c.spoil(BackupsDir() / name / "radaruv-ruro.db");
    RenameSchool("Current");
    // Counted after this case's own backup, because the backups of earlier cases stay in the
    // folder.
    const std::size_t backups = Ok("ListBackups").size();

    const std::string error = Err("RestoreBackup", Json::array({name}));
    EXPECT_THAT(error, HasSubstr("restore backup \"" + name + "\": " + c.message));
    EXPECT_EQ(SchoolName(), "Current");
    EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(Ok("ListBackups").size(), backups) << "a refused copy leaves no backup behind";
  }
}

TEST_F(BackupsTest, OnlyANameFromTheListIsAccepted) {
  // A real backup is needed, so that a climbing or absolute name built from it points at something
  // that exists and is still refused for its form.
  const std::string name = Ok("BackUpNow")["Name"];
  // A database beside the backups folder that a climbing name would reach.
  ExecSqlOn(DataDir() / "elsewhere.db", "CREATE TABLE x (y)");
  // Two answers are kept apart: a name that is empty, starts with a dot or holds a path is
  // invalid, while a plausible name that is not in the list is unknown. The time alone, without
  // its reason, is unknown too, so there is no matching by prefix.
  const struct {
    std::string name;
    std::string error;
  } kCases[] = {
      {"../radaruv-ruro.db", "invalid backup name \"../radaruv-ruro.db\""},
      {"..", "invalid backup name \"..\""},
      {name + "/..", "invalid backup name \"" + name + "/..\""},
      {"a/b", "invalid backup name \"a/b\""},
      {(BackupsDir() / name).string(), "invalid backup name " + Quote((BackupsDir() / name).string())},
      {"", "invalid backup name \"\""},
      {".partial-x", "invalid backup name \".partial-x\""},
      {"2020-01-01 00-00-00 by hand", "no such backup \"2020-01-01 00-00-00 by hand\""},
      {name.substr(0, 19), "no such backup \"" + name.substr(0, 19) + "\""},
  };
  for (const auto& c : kCases) {
    // The last two names reach the lookup; the others must be turned away before it.
    EXPECT_EQ(Err("RestoreBackup", Json::array({c.name})), c.error);
  }
  // A refused name must not leave a "before restore" backup behind.
  EXPECT_EQ(Ok("ListBackups").size(), 1u);
}

TEST_F(BackupsTest, TheNewest30AreKeptAndANewBackupIsNeverTheOneRemoved) {
  // In the second case the new backup has the smallest name of all, so removing strictly by name
  // would delete the very backup just made.
  const struct {
    const char* what;
    const char* year;
  } kCases[] = {{"older backups", "2020"}, {"a clock set back: every other backup looks newer", "2099"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, since the backups left by the one before would change
    // the count.
    fs::remove_all(BackupsDir());
    // 31 fakes and the new backup make 32, so two have to go to leave 30.
    for (int i = 1; i <= 31; ++i) FakeBackup(fmt::format("{}-01-01 00-00-{:02d} by hand", c.year, i));
    FakeBackup(".partial-2021-01-01 00-00-00 by hand");  // left by a crash
    // A folder without a database is no backup: it is neither listed nor counted nor removed.
    WriteFile("data/backups/notes/readme.txt", "not a backup");

    const std::string made = Ok("BackUpNow")["Name"];
    const Json list = Ok("ListBackups");
    ASSERT_EQ(list.size(), 30u);
    std::vector<std::string> names;
    for (const auto& b : list) names.push_back(b["Name"]);
    EXPECT_NE(std::ranges::find(names, made), names.end());
    // The two oldest fakes went: the 29 newest stay beside the new one.
    EXPECT_FALSE(fs::exists(BackupsDir() / fmt::format("{}-01-01 00-00-01 by hand", c.year)));
    EXPECT_FALSE(fs::exists(BackupsDir() / fmt::format("{}-01-01 00-00-02 by hand", c.year)));
    // The third oldest is the first to stay, which fixes the limit at exactly 30.
    EXPECT_TRUE(fs::exists(BackupsDir() / fmt::format("{}-01-01 00-00-03 by hand", c.year)));
    EXPECT_TRUE(fs::exists(BackupsDir() / "notes" / "readme.txt"));
    // The leftover of a crash is cleared away by the next backup and takes no place among the 30.
    EXPECT_FALSE(fs::exists(BackupsDir() / ".partial-2021-01-01 00-00-00 by hand"));
  }
}

TEST_F(BackupsTest, RestoringTheOldestOfAFullListKeepsIt) {
  const std::string oldest = Ok("BackUpNow")["Name"];
  // The list goes by the folder's name, so renaming the folder is enough to make a real backup the
  // oldest.
  fs::rename(BackupsDir() / oldest, BackupsDir() / "2020-01-01 00-00-00 by hand");
  // With the renamed one this makes 30, so the backup that the restore makes first pushes the list
  // over the limit.
  for (int i = 1; i <= 29; ++i) FakeBackup(fmt::format("2021-01-01 00-00-{:02d} by hand", i));
  RenameSchool("Current");

  Ok("RestoreBackup", Json::array({"2020-01-01 00-00-00 by hand"}));
  EXPECT_EQ(SchoolName(), "Your School Name");
  // The oldest would normally be the one to go, but it is the one being restored, so a fake from
  // 2021 goes in its place.
  EXPECT_TRUE(fs::exists(BackupsDir() / "2020-01-01 00-00-00 by hand"));
  EXPECT_EQ(Ok("ListBackups").size(), 30u);
  EXPECT_EQ(Reasons().front(), "before restore");
}

TEST_F(BackupsTest, TheFirstStartOfADayBacksUpOnce) {
  EXPECT_EQ(Reasons(), std::vector<std::string>{}) << "a database just created is not backed up";
  // The database now exists at startup, so this counts as the first start of the day.
  Restart();
  const Json list = Ok("ListBackups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Reason"], "first start of the day");
  const std::string today = list[0]["Name"];
  Restart();
  // A backup by hand lies between the two restarts, and the second restart still finds the day's
  // backup further down the list.
  Ok("BackUpNow");
  Restart();
  EXPECT_EQ(Reasons(), (std::vector<std::string>{"by hand", "first start of the day"}));

  // Yesterday's start does not count for today.
  fs::rename(BackupsDir() / today, BackupsDir() / "2020-01-01 07-00-00 first start of the day");
  Restart();
  EXPECT_EQ(Reasons(),
            (std::vector<std::string>{"first start of the day", "by hand", "first start of the day"}));
}

TEST_F(BackupsTest, AFailedDailyBackupDoesNotStopTheStart) {
  // A file under the folder's name makes it impossible to create the folder, which fails the
  // backup without touching the database.
  WriteFile("data/backups", "a file where the folder should be");
  ::testing::internal::CaptureStderr();
  // The capture has to be running before the restart, because the message is written during
  // startup.
  Restart();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, HasSubstr("radaruv Ruro: the daily backup failed: "));
  // The app is usable after the failure, not merely started.
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(BackupsTest, BackupsCutOffByAKillAreRemovedAtTheNextStart) {
  Restart();  // today's first start is backed up, so the next start makes no backup that would tidy up
  const std::string daily = Ok("ListBackups")[0]["Name"];
  // One leftover has a database and a picture and the other only a database, so whole folders with
  // their contents must go.
  WriteFile("data/backups/.partial-2026-01-01 00-00-00 by hand/radaruv-ruro.db", std::string(4096, 'x'));
  WriteFile("data/backups/.partial-2026-01-01 00-00-00 by hand/assets/logo.png", "crest");
  WriteFile("data/backups/.partial-2026-01-01 00-00-01 from a file/radaruv-ruro.db", "x");
  Restart();
  // The finished daily backup is in the same folder and must be the only thing left there.
  EXPECT_EQ(FileNames(BackupsDir()), std::vector<std::string>{daily});
  EXPECT_EQ(FileNames(BackupsDir() / daily), (std::vector<std::string>{"assets", "radaruv-ruro.db"}));
  EXPECT_EQ(ReadFile(BackupsDir() / daily / "assets" / "logo.png"), "first crest");
}

TEST_F(BackupsTest, ACopySavedAsOneFileRestoresTheSavedState) {
  // With no backup yet, one is made by hand for the copy.
  const fs::path copy = SaveCopy();
  const Json list = Ok("ListBackups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Reason"], "by hand");
  const std::string name = list[0]["Name"];
  const std::vector<SaveFileRequest> asked = dialogs_.SaveRequests();
  ASSERT_EQ(asked.size(), 1u);
  // The first 19 characters of a backup's name are its date and time, as in 2020-01-01 07-00-00;
  // the reason is left out of the suggested file name.
  EXPECT_EQ(asked[0], (SaveFileRequest{"Save a copy of the backup",
                                       "radaruv Ruro backup " + name.substr(0, 19) + ".zip",
                                       {{"Backup (*.zip)", "*.zip"}}}));
  // The same names as in the backup folder, and nothing else.
  const auto entries = ReadZip(copy);
  ASSERT_EQ(entries.size(), 3u);
  // The database comes first in the zip, ahead of the pictures.
  EXPECT_EQ(entries[0].first, "radaruv-ruro.db");
  EXPECT_EQ(entries[0].second, ReadFile(BackupsDir() / name / "radaruv-ruro.db"));
  // The pictures are compared as a set because their order among themselves is not fixed.
  std::set<std::pair<std::string, std::string>> pictures(entries.begin() + 1, entries.end());
  EXPECT_EQ(pictures,
            (std::set<std::pair<std::string, std::string>>{{"assets/logo.png", "first crest"},
                                                           {"assets/student-S1-photo.jpg", "Ama's photo"}}));

  // Later changes, then the copy comes back over them.
  RenameSchool("Changed");
  // With a changed name, an overwritten logo, an extra learner and a lost photo, each kind of
  // content has something to bring back.
  SetLogo("second crest");
  Import(ScoreSheet({"S3,Esi,25,45"}), "JHS 1", "Mathematics");
  fs::remove(AssetsDir() / "student-S1-photo.jpg");
  ASSERT_TRUE(RestoreFromFile(copy));
  EXPECT_EQ(dialogs_.OpenRequests().back(),
            (OpenFileRequest{"Restore from a backup file", {{"Backup (*.zip)", "*.zip"}}}));
  EXPECT_EQ(SchoolName(), "Your School Name");
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(ReadFile(AssetsDir() / "logo.png"), "first crest");
  EXPECT_EQ(ReadFile(AssetsDir() / "student-S1-photo.jpg"), "Ama's photo");
  // The replaced state was backed up first; nothing unpacked is left behind.
  EXPECT_EQ(Reasons(), (std::vector<std::string>{"before restore", "by hand"}));
  // Counted in the folder and not through the list, which would not show a leftover folder of
  // unpacked files.
  EXPECT_EQ(FileNames(BackupsDir()).size(), 2u);
  // The state replaced by a restore from a file can be brought back like that of any other
  // restore.
  Ok("RestoreBackup", Json::array({Ok("ListBackups")[0]["Name"]}));
  EXPECT_EQ(SchoolName(), "Changed");

  // With backups on file the newest is copied and none is added.
  const std::string newest = Ok("ListBackups")[0]["Name"];
  const std::size_t count = Ok("ListBackups").size();
  SaveCopy();
  // This is the other half of the first case: a backup is made for the copy only when there is
  // none.
  EXPECT_EQ(Ok("ListBackups").size(), count);
  EXPECT_EQ(dialogs_.SaveRequests().back().default_name,
            "radaruv Ruro backup " + newest.substr(0, 19) + ".zip");
}

TEST_F(BackupsTest, CancelledDialogsDoNothing) {
  // An empty path is how a cancelled dialog answers, and the operation passes it on as an empty
  // string and not as an error.
  dialogs_.AnswerSave("");
  EXPECT_EQ(Ok("SaveBackupCopy"), "");
  // Listed after the cancelled save, so the comparison below concerns the cancelled restore alone.
  const auto names = FileNames(BackupsDir());
  RenameSchool("Current");
  dialogs_.AnswerOpen("");
  // Null sets a cancelled restore apart from a failed one, which would be an error.
  EXPECT_EQ(Ok("RestoreBackupFromFile"), Json());
  EXPECT_EQ(SchoolName(), "Current");
  EXPECT_EQ(FileNames(BackupsDir()), names);
}

TEST_F(BackupsTest, AFileThatIsNotAWholeBackupOfOursIsRefusedAndNothingIsReplaced) {
  // One valid backup is kept as bytes, so that the cases can damage it or borrow its database
  // without touching the folder.
  const std::string saved = ReadFile(SaveCopy());
  const std::string name = Ok("ListBackups")[0]["Name"];
  // A valid database goes into most of the handmade zips, so what gets them refused is the other
  // entry or the name and not the database.
  const std::string db = ReadFile(BackupsDir() / name / "radaruv-ruro.db");
  ExecSqlOn(tmp_.path() / "notes.db", "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
  const std::string foreign_db = ReadFile(tmp_.path() / "notes.db");
  const std::string kNotOurs = "This file is not a radaruv Ruro backup.";

  // The expected messages fall into two groups. A file that looks like a backup but cannot be read
  // whole is called damaged; one with the wrong contents, names or sizes is not a backup at all.
  // Half a zip belongs to the first group, since its index stood at the end and is gone.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> write;
    std::string message;
  } kCases[] = {
      {"cut short",
       [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << saved.substr(0, saved.size() / 2); },
       "The backup file is damaged: it is cut short or not a whole zip file."},
      {"altered bytes",
       [&](const fs::path& p) {
         std::string bytes = saved;
         // These bytes lie in the packed data of the first entry, the database, while the index at
         // the end stays intact. The zip therefore opens, and the damage shows only when that
         // entry is unpacked.
         for (std::size_t i = 200; i < 600; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
         std::ofstream(p, std::ios::binary) << bytes;
       },
       "The backup file is damaged: \"radaruv-ruro.db\""},
      {"not a zip", [](const fs::path& p) { std::ofstream(p) << "StudentID,Name\nS1,Ama\n"; }, kNotOurs},
      {"another program's zip",
       [](const fs::path& p) {
         WriteZip(p, {{"report.pdf", "%PDF-1.4"}});
       },
       kNotOurs},
      {"another program's database",
       [&](const fs::path& p) {
         WriteZip(p, {{"radaruv-ruro.db", foreign_db}});
       },
       kNotOurs},
      {"a damaged database",
       [](const fs::path& p) {
         // The name is the right one but the content is plain text, so the file is reported as
         // damaged and not as foreign.
         WriteZip(p, {{"radaruv-ruro.db", "not a database at all"}});
       },
       "The backup file is damaged: file is not a database."},
      {"a climbing name",
       [&](const fs::path& p) {
         WriteZip(p, {{"radaruv-ruro.db", db}, {"../evil.db", db}});
       },
       kNotOurs},
      {"a climbing picture",
       [&](const fs::path& p) {
         WriteZip(p, {{"radaruv-ruro.db", db}, {"assets/../../evil.db", db}});
       },
       kNotOurs},
      {"an absolute name",
       [&](const fs::path& p) {
         WriteZip(p, {{"/tmp/radaruv-ruro.db", db}});
       },
       kNotOurs},
      {"a folder in the assets",
       [&](const fs::path& p) {
         WriteZip(p, {{"radaruv-ruro.db", db}, {"assets/x/logo.png", "x"}});
       },
       kNotOurs},
      {"a backslash name",
       [&](const fs::path& p) {
         WriteZip(p, {{"radaruv-ruro.db", db}, {"assets\\..\\evil.db", "x"}});
       },
       kNotOurs},
      {"the database twice",
       [&](const fs::path& p) {
         // With two databases under one name it would be unclear which one gets checked and which
         // one gets restored, so the pair is refused although the first is valid.
         WriteZip(p, {{"radaruv-ruro.db", db}, {"radaruv-ruro.db", foreign_db}});
       },
       kNotOurs},
      {"no database",
       [](const fs::path& p) {
         WriteZip(p, {{"assets/logo.png", "crest"}});
       },
       kNotOurs},
      {"a picture claiming 3 GB",
       [&](const fs::path& p) {
         // The entry stores a single byte while its index claims 3 << 30, or 3,221,225,472, bytes.
         // This tests the limit on size without a huge file.
         WriteZip(p, {{"radaruv-ruro.db", db}, {"assets/logo.png", "x", std::uint64_t{3} << 30}});
       },
       kNotOurs},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RenameSchool("Current");
    // Taken anew for each case, as the folder must look exactly the same after the refusal.
    const auto before = FileNames(BackupsDir());
    const fs::path file = tmp_.path() / "chosen.zip";
    fs::remove(file);
    c.write(file);

    auto answer = RestoreFromFile(file);
    // An assertion, because the error is read next and exists only if the restore was refused.
    ASSERT_FALSE(answer) << c.what;
    EXPECT_THAT(answer.error().message(), HasSubstr(c.message));
    EXPECT_EQ(SchoolName(), "Current");
    EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(ReadFile(AssetsDir() / "logo.png"), "first crest");
    EXPECT_EQ(FileNames(BackupsDir()), before) << "no backup and nothing unpacked is left";
    // The two places where a climbing name would land if it were unpacked in the backups folder
    // itself or in a folder inside it.
    EXPECT_FALSE(fs::exists(DataDir() / "evil.db"));
    EXPECT_FALSE(fs::exists(BackupsDir() / "evil.db"));
  }
}

TEST_F(BackupsTest, APromotionWhoseBackupFailsIsRefusedAndMovesNobody) {
  // The same blocked folder as for the daily backup, with the opposite outcome: a start goes on
  // without its backup, a promotion does not.
  WriteFile("data/backups", "a file where the folder should be");
  const Json mappings = {{{"SourceClass", "JHS 1"}, {"TargetClass", "JHS 2"}}};
  const std::string error =
      Err("CommitPromotion", Json::array({mappings, "2024/2025 Term 3", Json::array()}));
  EXPECT_THAT(error, HasSubstr("promotion refused, nothing changed: the backup before it failed: create the "
                               "backups folder"));
  // Both classes are checked, since a promotion that stopped halfway could have added Ama to one
  // without taking her out of the other.
  EXPECT_EQ(Roster("JHS 1"), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(Roster("JHS 2"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruro::app::testing
