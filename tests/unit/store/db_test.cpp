/*
 * Exercises the store against SQLite databases: opening and refusing files, journal modes, the
 * wording of errors, upgrades of earlier layouts and one handle shared by threads. Many tests read
 * or change the file through a separate raw connection (RawRows, RawExec, Dump), so they see what
 * is really stored and can damage it on purpose. Tables of cases pair a call with the message it
 * must give. Set-up order matters: default settings are stored by the first GetSettings, and
 * scores and term data need their student and term to exist first.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "store_fixture.hpp"

namespace ruro::store::testing {
namespace {

namespace fs = std::filesystem;

// Kept in the order SQLite sorts names, because the list is compared with an ORDER BY name result.
// An underscore sorts before lower-case letters, so student_term_meta comes before students.
const std::vector<std::string> kTables = {"change_log", "classes",       "score_bands",       "score_records",
                                          "settings",   "stanine_bands", "student_term_meta", "students",
                                          "subjects",   "terms"};

// Opening creates the layout but stores nothing, not even default settings; those wait for the
// first GetSettings. A row written during Open would fail the counts below.
TEST(OpenTest, NewFileHasEveryTableAndNoRows) {
  TempDir dir;
  const fs::path path = dir.path() / "new.db";
  auto db = Open(path.string());
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_TRUE(fs::exists(path));
  // The filter leaves out the tables SQLite makes for itself, whose names start with "sqlite_", so
  // the result holds the store's own tables.
  EXPECT_EQ(RawRows(path,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                    "ORDER BY name"),
            kTables);
  for (const auto& table : kTables) {
    EXPECT_EQ(RawRows(path, "SELECT COUNT(*) FROM " + table), std::vector<std::string>{"0"}) << table;
  }
  EXPECT_EQ(ErrorText((*db)->Close()), "ok");
  EXPECT_EQ(ErrorText((*db)->Close()), "ok") << "a second close does nothing";
}

TEST(OpenTest, RefusesWhatIsNoDatabase) {
  TempDir dir;
  const fs::path garbage = dir.path() / "garbage.db";
  {
    std::ofstream out(garbage, std::ios::binary);
    // The formula gives the same bytes on every run, starting 13, 151, which do not match the
    // header SQLite looks for in a database file.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) % 251));
  }
  // The rows cover a path whose folder does not exist, a file with foreign content, and a folder
  // given as the file. The first shows that Open does not create missing parent folders.
  const struct {
    fs::path path;
    std::string want;
  } kCases[] = {
      {dir.path() / "missing-folder" / "radaruv-ruro.db", "migrate database: unable to open database file"},
      {garbage, "migrate database: file is not a database"},
      {dir.path(), "migrate database: unable to open database file"},
  };
  for (const auto& c : kCases) {
    auto db = Open(c.path.string());
    EXPECT_EQ(ErrorText(db), c.want) << c.path;
  }
  EXPECT_EQ(fs::file_size(garbage), 4096u) << "a refused file is left as it was";
}

// The journal each way of opening leaves in the file, whatever the file had before;
// with the program's write-ahead log a commit lands in the log and a clean close
// folds it back, leaving the one file.
TEST(OpenTest, JournalModeIsTheOneAskedFor) {
  using Journal = OpenOptions::Journal;
  const struct {
    std::string before;  // the file's mode before Open: "" for a new file
    OpenOptions options;
    std::string want;
  } kCases[] = {
      {"", {}, "wal"},
      {"delete", {}, "wal"},
      {"wal", {Journal::Rollback, OpenOptions::Sync::Normal}, "delete"},
      {"", {Journal::Rollback}, "delete"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before + " -> " + c.want);
    TempDir dir;
    const fs::path path = dir.path() / "radaruv-ruro.db";
    // SQLite keeps the write-ahead log beside the database under the same name with "-wal" added.
    const fs::path log = path.string() + "-wal";
    // Creating a table makes the file a real database with content, so the mode is changed on an
    // existing file. With an empty mode this step is skipped and Open has to create the file
    // itself.
    if (!c.before.empty()) RawExec(path, "PRAGMA journal_mode = " + c.before + "; CREATE TABLE earlier (x)");
    auto db = Open(path.string(), c.options);
    ASSERT_TRUE(db) << db.error().message();
    // The mode is asked through another connection. Write-ahead logging is recorded in the file,
    // so a fresh connection sees "wal"; without that record it reports SQLite's default, "delete".
    EXPECT_EQ(RawRows(path, "PRAGMA journal_mode"), std::vector<std::string>{c.want});
    ASSERT_TRUE((*db)->UpsertStudentIdentity("s1", "Ama Mensah", "JHS 1"));
    // Both sides are booleans: the log must exist with content exactly when "wal" is wanted. It
    // has to be looked at before Close, which removes it.
    EXPECT_EQ(fs::exists(log) && fs::file_size(log) > 0, c.want == "wal") << "the commit's place";
    ASSERT_TRUE((*db)->Close());
    EXPECT_FALSE(fs::exists(log)) << "a clean close leaves the log behind";
    EXPECT_EQ(RawRows(path, "SELECT name FROM students"), std::vector<std::string>{"Ama Mensah"});
  }
}

TEST(OpenTest, RefusesADatabaseThatCannotKeepTheJournal) {
  // An in-memory database answers every journal mode with "memory".
  EXPECT_EQ(ErrorText(Open(":memory:")), R"(migrate database: journal mode stays "memory" instead of "wal")");
  EXPECT_EQ(ErrorText(Open(":memory:", {OpenOptions::Journal::Rollback})),
            R"(migrate database: journal mode stays "memory" instead of "delete")");
}

TEST_F(StoreTest, ReopeningChangesNothing) {
  // The first read stores the default settings, so the dumps compared below include settings,
  // bands, subjects and classes rather than empty tables.
  ASSERT_TRUE(db_->GetSettings());
  const std::string key = AddTerm();
  AddStudent("s1");
  ASSERT_TRUE(db_->SetCurrentTerm(key));
  ASSERT_TRUE(
      db_->UpsertScoreRecords({{"s1", "JHS 1", "French", key, 30, 50, "Ama", At(1797343503)}}, false));
  // Closing first means the dump is taken with no handle open, in the same state as the dumps
  // after each later close.
  ASSERT_TRUE(db_->Close());
  const std::string before = Dump(path_);
  // Two rounds catch a change that would show only on the second reopening, as well as one made on
  // the first.
  for (int i = 0; i < 2; ++i) {
    auto again = Open(path_.string());
    ASSERT_TRUE(again) << again.error().message();
    ASSERT_TRUE((*again)->Close());
    EXPECT_EQ(Dump(path_), before);
  }
}

TEST_F(StoreTest, SchemaRefusesSecondSettingsRowAndOrphans) {
  ASSERT_TRUE(db_->GetSettings());
  // The settings table holds one row with id 1. The check on the column refuses any other id,
  // whichever program does the insert.
  EXPECT_EQ(RawExecError(path_, "INSERT INTO settings (id) VALUES (2)"), "CHECK constraint failed: id = 1");
  EXPECT_EQ(RawExecError(path_,
                         "INSERT INTO score_bands (kind, min_score, max_score, grade, remark, sort_order) "
                         "VALUES ('waec', 0, 1, 'A', '', 0)"),
            "CHECK constraint failed: kind IN ('fixed', 'nacca')");
  // The raw connection has foreign keys off, as SQLite's default; ours must not.
  const std::string key = AddTerm();
  // The term key is a real one, so the missing student "ghost" is the one broken reference in this
  // row.
  EXPECT_EQ(ErrorText(db_->UpsertScoreRecords({{"ghost", "JHS 1", "French", key, 1, 1, "", At(0)}}, true)),
            "import score for student \"ghost\": FOREIGN KEY constraint failed");
  AddStudent("s1");
  models::StudentTermMeta meta;
  meta.StudentID = "s1";
  // Here the student exists and the term does not, the reverse of the score above, so the term
  // reference is tested by itself.
  meta.TermKey = "no such term";
  EXPECT_EQ(ErrorText(db_->SaveStudentTermMeta(meta)),
            "save student term meta for \"s1\"/\"no such term\": FOREIGN KEY constraint failed");
}

// Every operation names its first step when the connection is gone, and a call
// with nothing to do runs no statement at all.
TEST_F(StoreTest, ClosedHandleNamesEachOperationsFirstStep) {
  ASSERT_TRUE(db_->Close());
  // The records are complete, so the closed connection is the one reason these calls can fail. The
  // lambdas that use them capture by reference, which is fine because the table is used up within
  // this test.
  const models::ScoreRecord score{"s1", "1A", "French", "T", 1, 2, "", At(0)};
  const models::StudentTermMeta meta{"s1", "T", 1, 2, "", "", "", "", "", ""};
  const struct {
    std::function<std::string(DB&)> call;
    std::string want;
  } kCases[] = {
      {[](DB& d) { return ErrorText(d.GetSettings()); }, "load settings row: database is closed"},
      {[](DB& d) { return ErrorText(d.SaveSettings(models::DefaultSettings())); },
       "begin settings transaction: database is closed"},
      {[](DB& d) { return ErrorText(d.ListTerms()); }, "list terms: database is closed"},
      {[](DB& d) { return ErrorText(d.CurrentTerm()); }, "load current term: database is closed"},
      {[](DB& d) {
         // The message names the term by its year and name joined with a space, "2025 Term 1"; the
         // first field, "x", does not appear in it.
         return ErrorText(d.CreateTerm({"x", "2025", "Term 1", "", "", true}));
       },
       "create term \"2025 Term 1\": database is closed"},
      {[](DB& d) { return ErrorText(d.SetCurrentTerm("T")); }, "begin set current term: database is closed"},
      {[](DB& d) { return ErrorText(d.PreviousTerm("T")); },
       "load previous term for \"T\": database is closed"},
      {[](DB& d) { return ErrorText(d.UpsertStudentIdentity("s1", "A", "1A")); },
       "upsert student \"s1\": database is closed"},
      {[](DB& d) {
         return ErrorText(d.SaveStudent({"s1", "A", "1A", "F", 9, "", ""}));
       },
       "save student \"s1\": database is closed"},
      {[](DB& d) { return ErrorText(d.GetStudent("s1")); }, "load student \"s1\": database is closed"},
      {[](DB& d) { return ErrorText(d.ExistingStudentIDs({"s1"})); },
       "check existing students: database is closed"},
      {[](DB& d) { return ErrorText(d.GetStudentsByIDs({"s1"})); },
       "get students by ids: database is closed"},
      {[](DB& d) {
         // Calls that write several rows open a transaction first, so their message speaks of
         // beginning it and not of the student or row.
         return ErrorText(d.PromoteStudents({{"s1", "2A"}}));
       },
       "begin promotion transaction: database is closed"},
      {[](DB& d) { return ErrorText(d.ListStudentsByClass("1A")); },
       "list students in class \"1A\": database is closed"},
      {[&](DB& d) { return ErrorText(d.UpsertScoreRecords({score}, true)); },
       "begin import transaction: database is closed"},
      {[](DB& d) { return ErrorText(d.ExistingScoreStudentIDs("French", "T", {"s1"})); },
       "check existing scores: database is closed"},
      {[](DB& d) { return ErrorText(d.ListScoreRecords("1A", "French", "T")); },
       "list score records: database is closed"},
      {[](DB& d) { return ErrorText(d.ListScoreRecordsForClass("1A", "T")); },
       "list score records for class \"1A\": database is closed"},
      {[](DB& d) { return ErrorText(d.SubjectsImportedForClass("1A", "T")); },
       "list imported subjects for class \"1A\": database is closed"},
      {[](DB& d) { return ErrorText(d.ImportHistory("T")); }, "load import history: database is closed"},
      {[](DB& d) { return ErrorText(d.GetStudentTermMeta("s1", "T")); },
       "load student term meta for \"s1\"/\"T\": database is closed"},
      {[&](DB& d) { return ErrorText(d.SaveStudentTermMeta(meta)); },
       "save student term meta for \"s1\"/\"T\": database is closed"},
      {[](DB& d) { return ErrorText(d.GetStudentTermMetaByIDs({"s1"}, "T")); },
       "get student term meta by ids: database is closed"},
      {[](DB& d) {
         return ErrorText(d.UpsertAttendanceRecords({{"s1", 1, 2}}, "T"));
       },
       "begin attendance import transaction: database is closed"},
      {[](DB& d) {
         return ErrorText(d.UpsertDispositionRecords({{"s1", "A", "B", "C"}}, "T"));
       },
       "begin disposition update transaction: database is closed"},
      // Nothing to do: answered without touching the connection.
      {[](DB& d) { return ErrorText(d.UpsertScoreRecords({}, true)); }, "ok"},
      {[](DB& d) { return ErrorText(d.ExistingStudentIDs({})); }, "ok"},
      {[](DB& d) { return ErrorText(d.GetStudentsByIDs({})); }, "ok"},
      {[](DB& d) { return ErrorText(d.PromoteStudents({})); }, "ok"},
      {[](DB& d) { return ErrorText(d.ExistingScoreStudentIDs("French", "T", {})); }, "ok"},
      {[](DB& d) { return ErrorText(d.GetStudentTermMetaByIDs({}, "T")); }, "ok"},
      {[](DB& d) { return ErrorText(d.UpsertAttendanceRecords({}, "T")); }, "ok"},
      {[](DB& d) { return ErrorText(d.UpsertDispositionRecords({}, "T")); }, "ok"},
  };
  // A closed handle stays closed, so the rows do not affect one another and their order does not
  // matter.
  for (const auto& c : kCases) EXPECT_EQ(c.call(*db_), c.want);
}

// A table missing under the handle (dropped by another program) fails the step
// that first needs it, with that step's phrase around SQLite's message.
TEST(StoreFailureTest, MissingTableNamesTheStep) {
  // The seed flag decides how far GetSettings gets. With score_bands dropped and nothing stored,
  // it starts storing the defaults and fails there, giving "seed default settings: clear fixed
  // bands: ..."; with settings already stored, it goes straight to reading and gives "load fixed
  // bands: ...".
  const struct {
    bool seed;  // settings stored before the table goes
    std::string drop;
    std::function<std::string(DB&)> call;
    std::string want;
  } kCases[] = {
      {false, "settings", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load settings row: no such table: settings"},
      {false, "score_bands", [](DB& d) { return ErrorText(d.GetSettings()); },
       "seed default settings: clear fixed bands: no such table: score_bands"},
      {true, "settings", [](DB& d) { return ErrorText(d.SaveSettings(models::DefaultSettings())); },
       "save settings row: no such table: settings"},
      {true, "score_bands", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load fixed bands: no such table: score_bands"},
      {true, "stanine_bands", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load stanine bands: no such table: stanine_bands"},
      {true, "subjects", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load subjects: no such table: subjects"},
      {true, "classes", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load classes: no such table: classes"},
      {true, "stanine_bands", [](DB& d) { return ErrorText(d.SaveSettings(models::DefaultSettings())); },
       "clear stanine bands: no such table: stanine_bands"},
      {true, "subjects", [](DB& d) { return ErrorText(d.SaveSettings(models::DefaultSettings())); },
       "clear subjects: no such table: subjects"},
      {true, "classes", [](DB& d) { return ErrorText(d.SaveSettings(models::DefaultSettings())); },
       "clear classes: no such table: classes"},
      {false, "terms", [](DB& d) { return ErrorText(d.SetCurrentTerm("T")); },
       "clear current term flag: no such table: terms"},
      {false, "terms",
       [](DB& d) {
         return ErrorText(d.CreateTerm({"", "2025", "T1", "", "", false}));
       },
       "create term \"2025 T1\": no such table: terms"},
      {false, "students",
       [](DB& d) {
         return ErrorText(d.PromoteStudents({{"s1", "2A"}}));
       },
       "prepare promotion statement: no such table: students"},
      {false, "students", [](DB& d) { return ErrorText(d.ListStudentsByClass("1A")); },
       "list students in class \"1A\": no such table: students"},
      {false, "score_records",
       [](DB& d) {
         // Neither the student nor the term exists here, but the statement already fails when it
         // is prepared, before a foreign key could be checked.
         return ErrorText(d.UpsertScoreRecords({{"s1", "1A", "F", "T", 1, 1, "", At(0)}}, false));
       },
       "prepare import statement: no such table: score_records"},
      {false, "score_records", [](DB& d) { return ErrorText(d.ImportHistory("T")); },
       "load import history: no such table: score_records"},
      {false, "student_term_meta",
       [](DB& d) {
         return ErrorText(d.UpsertAttendanceRecords({{"s1", 1, 2}}, "T"));
       },
       "prepare attendance import statement: no such table: student_term_meta"},
      {false, "student_term_meta",
       [](DB& d) {
         return ErrorText(d.UpsertDispositionRecords({{"s1", "", "", ""}}, "T"));
       },
       "prepare disposition update statement: no such table: student_term_meta"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    // Every row gets a new file, because a dropped table would spoil the rows after it.
    const fs::path path = dir.path() / "db";
    auto db = Open(path.string());
    ASSERT_TRUE(db) << db.error().message();
    if (c.seed) {
      // Seeding goes through the same handle that is tested, and must come before the drop:
      // afterwards the missing table would stop the defaults from being stored.
      ASSERT_TRUE((*db)->GetSettings());
    }
    // The raw connection drops the table behind the handle's back, as another program could while
    // the handle stays open.
    RawExec(path, "DROP TABLE " + c.drop);
    // The first call finds the change of schema at its first step; the second one
    // prepares against the new schema.
    (void)c.call(**db);
    EXPECT_EQ(c.call(**db), c.want) << c.drop;
  }
}

// A stored value that does not fit its field fails the row's read with the
// operation's scan phrase.
TEST(StoreFailureTest, UnreadableRowNamesTheScan) {
  // SQLite keeps a value that does not convert to the column's type as it is, so 'forty' can be
  // stored in a number column and 2.5 in an integer one. The UPDATE therefore succeeds, and the
  // trouble appears when the store reads the row.
  const struct {
    std::string spoil;
    std::function<std::string(DB&)> call;
    // A prefix is compared, so a row can stop after the phrase, as "scan student: " does, and
    // leave the column's own message to the rows that spell it out.
    std::string want_prefix;
  } kCases[] = {
      {"UPDATE settings SET class_score_max = 'forty'", [](DB& d) { return ErrorText(d.GetSettings()); },
       "load settings row: column \"class_score_max\": cannot read \"forty\" as a number"},
      {"UPDATE score_bands SET min_score = 'low' WHERE kind = 'nacca'",
       [](DB& d) { return ErrorText(d.GetSettings()); },
       "scan nacca band: column \"min_score\": cannot read \"low\" as a number"},
      {"UPDATE stanine_bands SET grade = 'x'", [](DB& d) { return ErrorText(d.GetSettings()); },
       "scan stanine band: column \"grade\": cannot read \"x\" as an integer"},
      {"UPDATE subjects SET is_core = 'yes'", [](DB& d) { return ErrorText(d.GetSettings()); },
       "scan subject: "},
      {"UPDATE terms SET is_current = 'yes'", [](DB& d) { return ErrorText(d.ListTerms()); }, "scan term: "},
      {"UPDATE students SET age = 2.5", [](DB& d) { return ErrorText(d.GetStudent("s1")); },
       "load student \"s1\": column \"age\": cannot read 2.5 as an integer"},
      {"UPDATE students SET age = 'old'", [](DB& d) { return ErrorText(d.GetStudentsByIDs({"s1"})); },
       "scan student: "},
      {"UPDATE students SET age = 'old'", [](DB& d) { return ErrorText(d.ListStudentsByClass("JHS 1")); },
       "scan student: "},
      {"UPDATE score_records SET imported_at = 'yesterday'",
       [](DB& d) { return ErrorText(d.ListScoreRecordsForClass("JHS 1", "2025-2026 Term 1")); },
       "scan score record: column \"imported_at\": cannot read \"yesterday\" as a time"},
      {"UPDATE score_records SET imported_at = 'yesterday'",
       [](DB& d) { return ErrorText(d.ListScoreRecords("JHS 1", "French", "2025-2026 Term 1")); },
       "scan score record: "},
      {"UPDATE score_records SET imported_at = 'yesterday'",
       [](DB& d) { return ErrorText(d.ImportHistory("2025-2026 Term 1")); }, "scan import batch: "},
      {"UPDATE student_term_meta SET days_present = 'many'",
       [](DB& d) { return ErrorText(d.GetStudentTermMeta("s1", "2025-2026 Term 1")); },
       "load student term meta for \"s1\"/\"2025-2026 Term 1\": column \"days_present\""},
      {"UPDATE student_term_meta SET days_present = 'many'",
       [](DB& d) { return ErrorText(d.GetStudentTermMetaByIDs({"s1"}, "2025-2026 Term 1")); },
       "scan student term meta: "},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    const fs::path path = dir.path() / "db";
    auto opened = Open(path.string());
    ASSERT_TRUE(opened) << opened.error().message();
    DB& db = **opened;
    // This and the next calls give each spoiled table at least one row. An UPDATE that matched
    // nothing would succeed silently, and the call under test would then report "ok".
    ASSERT_TRUE(db.GetSettings());
    // The first field, the key, is left empty and is made from the year and the name: the calls
    // below find this term as "2025-2026 Term 1".
    ASSERT_TRUE(db.CreateTerm({"", "2025-2026", "Term 1", "", "", false}));
    ASSERT_TRUE(db.UpsertStudentIdentity("s1", "Ama", "JHS 1"));
    // The student and the term have to be stored before this point, since the store enforces
    // foreign keys and would refuse the rows otherwise.
    ASSERT_TRUE(
        db.UpsertScoreRecords({{"s1", "JHS 1", "French", "2025-2026 Term 1", 1, 2, "", At(0)}}, false));
    ASSERT_TRUE(db.UpsertAttendanceRecords({{"s1", 50, 60}}, "2025-2026 Term 1"));
    RawExec(path, c.spoil);
    const std::string got = c.call(db);
    // Cutting the message to the prefix's length is fine for a shorter one too: substr then
    // returns all of it and the comparison fails. The full message goes into the output for that
    // case.
    EXPECT_EQ(got.substr(0, c.want_prefix.size()), c.want_prefix) << c.spoil << "\n got: " << got;
  }
}

// Files written by the earlier release: one subject list for the school, classes
// without a level, settings without a promotion threshold.
constexpr const char* kEarlierSettings = R"sql(
CREATE TABLE settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  school_name TEXT NOT NULL DEFAULT '', motto TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '', ges_line TEXT NOT NULL DEFAULT '', logo_path TEXT NOT NULL DEFAULT '',
  headteacher_name TEXT NOT NULL DEFAULT '', headteacher_signature_path TEXT NOT NULL DEFAULT '',
  stamp_path TEXT NOT NULL DEFAULT '', class_score_max REAL NOT NULL DEFAULT 40,
  exam_score_max REAL NOT NULL DEFAULT 60, active_system TEXT NOT NULL DEFAULT 'Custom Score Bands');
INSERT INTO settings (id, school_name, class_score_max, exam_score_max, active_system)
  VALUES (1, 'Old School', 30, 70, 'WAEC Stanine');
)sql";
// The rows are inserted out of their sort_order on purpose: English Language has 0 but comes
// second. The upgraded list must follow sort_order, not the order of insertion.
constexpr const char* kEarlierSubjects = R"sql(
CREATE TABLE subjects (name TEXT PRIMARY KEY, is_core INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL);
INSERT INTO subjects VALUES ('Mathematics', 1, 1), ('English Language', 1, 0), ('French', 0, 2);
)sql";
// As with the subjects, JHS 2 is inserted first but sorts second, and one class has a signature
// path while the other has none, so both kinds of value are carried over.
constexpr const char* kEarlierClasses = R"sql(
CREATE TABLE classes (name TEXT PRIMARY KEY, class_teacher_name TEXT NOT NULL DEFAULT '',
  class_teacher_signature_path TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL);
INSERT INTO classes VALUES ('JHS 2', 'Mr Owusu', '', 1), ('JHS 1', 'Mrs Boateng', 'sig.png', 0);
)sql";

TEST(UpgradeTest, EarlierLayoutBecomesCurrentOnce) {
  TempDir dir;
  const fs::path path = dir.path() / "old.db";
  // Just three of the tables exist beforehand, so Open has to upgrade these and create the rest in
  // the same run.
  RawExec(path, std::string(kEarlierSettings) + kEarlierSubjects + kEarlierClasses);

  auto db = Open(path.string());
  ASSERT_TRUE(db) << db.error().message();
  auto s = (*db)->GetSettings();
  ASSERT_TRUE(s) << s.error().message();
  // Values the old file held must survive, and they differ from the old column defaults (30
  // against 40 for the class score), so a reset would be noticed. The promotion threshold had no
  // column and becomes 40.
  EXPECT_EQ(s->School.Name, "Old School");
  EXPECT_EQ(s->ClassScoreMax, 30);
  EXPECT_EQ(s->ActiveSystem, "WAEC Stanine");
  EXPECT_EQ(s->PromotionMinAverage, 40);
  const auto defaults = models::DefaultSettings();
  using List = std::vector<std::string>;
  // The school's single list becomes the JHS list, with its core subjects kept. Kindergarten and
  // Primary had no list of their own, so they get the default subjects with no core ones.
  const std::vector<models::LevelSubjects> want_subjects = {
      {"Kindergarten", defaults.LevelSubjects[0].Subjects, List{}},
      {"Primary", defaults.LevelSubjects[1].Subjects, List{}},
      {"JHS", List{"English Language", "Mathematics", "French"}, List{"English Language", "Mathematics"}},
  };
  EXPECT_EQ(s->LevelSubjects, want_subjects);
  // The expected lists above are taken from the defaults, so these counts pin them: without them,
  // defaults that had become empty would still compare equal.
  EXPECT_EQ(s->LevelSubjects[0].Subjects->size(), 5u);
  EXPECT_EQ(s->LevelSubjects[1].Subjects->size(), 9u);
  // Both classes are given the level JHS, while teacher and signature path stay with their class.
  const std::vector<models::ClassInfo> want_classes = {{"JHS 1", "JHS", "Mrs Boateng", "sig.png"},
                                                       {"JHS 2", "JHS", "Mr Owusu", ""}};
  EXPECT_EQ(s->Classes, want_classes);
  EXPECT_TRUE(RawRows(path, "SELECT name FROM sqlite_master WHERE name = 'subjects_new'").empty());
  // The rebuilt table has the current key: one name may serve two levels.
  auto with_shared_name = *s;
  // French is already a JHS subject. With the earlier key on the name alone, saving it for
  // Kindergarten as well would be refused.
  with_shared_name.LevelSubjects[0].Subjects->push_back("French");
  ASSERT_TRUE((*db)->SaveSettings(with_shared_name));
  ASSERT_TRUE((*db)->Close());

  // The file now holds French at two levels. Opening it again must recognise the current layout
  // and leave it alone; repeating the upgrade could not keep both rows as they are.
  const std::string upgraded = Dump(path);
  auto again = Open(path.string());
  ASSERT_TRUE(again) << again.error().message();
  ASSERT_TRUE((*again)->Close());
  EXPECT_EQ(Dump(path), upgraded);
}

// In this file the subjects table already has a level and the classes table does not, so the
// upgrade has to judge each table by itself.
TEST(UpgradeTest, SubjectsWithLevelAreLeftAlone) {
  TempDir dir;
  const fs::path path = dir.path() / "half.db";
  RawExec(path, std::string(kEarlierClasses) + R"sql(
CREATE TABLE subjects (name TEXT NOT NULL, level TEXT NOT NULL DEFAULT 'JHS', is_core INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL, PRIMARY KEY (name, level));
INSERT INTO subjects VALUES ('Numeracy', 'Primary', 0, 0), ('Maths', 'JHS', 1, 0);
)sql");
  auto db = Open(path.string());
  ASSERT_TRUE(db) << db.error().message();
  ASSERT_TRUE((*db)->Close());
  // Reading by rowid shows the rows in the order they were inserted. Numeracy must keep its level
  // Primary, which a second upgrade would turn into JHS.
  EXPECT_EQ(RawRows(path, "SELECT name, level, is_core, sort_order FROM subjects ORDER BY rowid"),
            (std::vector<std::string>{"Numeracy|Primary|0|0", "Maths|JHS|1|0"}));
  // The classes table did need the upgrade, and its rows received the level JHS.
  EXPECT_EQ(RawRows(path, "SELECT name, level FROM classes ORDER BY sort_order"),
            (std::vector<std::string>{"JHS 1|JHS", "JHS 2|JHS"}));
}

TEST(UpgradeTest, FailedStepRefusesTheFileAndKeepsTheOldTable) {
  const struct {
    std::string earlier;
    std::string want;
    // False for the row whose file starts without a subjects table, since there is no old one to
    // keep.
    bool subjects_kept = true;
  } kCases[] = {
      // Without a key, the earlier table could hold one name twice.
      {"CREATE TABLE subjects (name TEXT, is_core INTEGER, sort_order INTEGER);"
       "INSERT INTO subjects VALUES ('French', 0, 0), ('French', 1, 1);",
       "migrate database: migrate subjects table: copy subjects into subjects_new: "
       "UNIQUE constraint failed: subjects_new.name, subjects_new.level"},
      {"CREATE TABLE subjects (name TEXT, sort_order INTEGER); INSERT INTO subjects VALUES ('French', 0);",
       "migrate database: migrate subjects table: copy subjects into subjects_new: no such column: is_core"},
      {"CREATE TABLE real_classes (name TEXT, sort_order INTEGER);"
       "CREATE VIEW classes AS SELECT * FROM real_classes;",
       "migrate database: migrate \"ALTER TABLE classes ADD COLUMN level TEXT NOT NULL DEFAULT 'JHS'\": "
       "Cannot add a column to a view",
       false},
  };
  // In the first row both French entries receive the same level when copied, so they clash on name
  // and level together. The second row fails because the copy reads a column that the old table
  // lacks.
  for (const auto& c : kCases) {
    TempDir dir;
    const fs::path path = dir.path() / "bad.db";
    RawExec(path, c.earlier);
    // The row in sqlite_master holds the table's CREATE text, so an equal row before and after
    // shows that the old layout is still in place.
    const std::string subjects = "SELECT * FROM sqlite_master WHERE name = 'subjects'";
    const auto subjects_before = RawRows(path, subjects);
    auto db = Open(path.string());
    EXPECT_EQ(ErrorText(db), c.want);
    if (c.subjects_kept) {
      EXPECT_EQ(RawRows(path, subjects), subjects_before);
    }
    // The copy is made into subjects_new, which must not remain after a failure: the steps before
    // it have to be undone along with it.
    EXPECT_TRUE(RawRows(path, "SELECT name FROM sqlite_master WHERE name = 'subjects_new'").empty());
  }
}

// Eight threads share one handle for about a second, reading and writing every
// table group; each call must succeed and none may wait for ever.
TEST(ConcurrencyTest, EightThreadsShareOneHandle) {
  TempDir dir;
  auto opened = Open((dir.path() / "busy.db").string());
  ASSERT_TRUE(opened) << opened.error().message();
  DB& db = **opened;
  const std::string key = "2025-2026 Term 1";
  ASSERT_TRUE(db.CreateTerm({"", "2025-2026", "Term 1", "", "", false}));
  // Two terms exist so that the threads can switch the current one back and forth.
  ASSERT_TRUE(db.CreateTerm({"", "2025-2026", "Term 2", "", "", false}));
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    ids.push_back("s" + std::to_string(i));
    // The learners must exist before the threads start, because the score and attendance rows
    // refer to them.
    ASSERT_TRUE(db.UpsertStudentIdentity(ids.back(), "Learner", "JHS 1"));
  }

  std::atomic<int> failures{0};
  // The counter is atomic, but the text is a plain string that several threads may set, so it has
  // its own lock. Only the first failure is kept, as later ones often follow from it.
  std::mutex first_mu;
  std::string first_failure;
  auto check = [&](bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::lock_guard lock(first_mu);
    if (first_failure.empty()) first_failure = what;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it. Everything else is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Every thread's first call may be the first settings read of the file.
      auto first = db.GetSettings();
      // The bands can be compared with the defaults even if another thread has saved settings by
      // now, because those saves change nothing but the school's name.
      check(first && first->FixedBands == models::DefaultSettings().FixedBands, "first settings read");
      for (int n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
        // Eight threads over four kinds of work give two threads for each kind, so every kind also
        // competes with itself.
        switch (t % 4) {
          case 0: {
            auto s = db.GetSettings();
            check(s.has_value(), ErrorText(s));
            // This leaves the switch, not the loop: the failure has been counted and the thread
            // goes on with its next round.
            if (!s) break;
            s->School.Name = "School " + std::to_string(n);
            check(db.SaveSettings(*s).has_value(), "save settings");
            break;
          }
          case 1: {
            std::vector<models::ScoreRecord> sheet;
            for (const auto& id : ids) sheet.push_back({id, "JHS 1", "French", key, 1.0 * n, 2, "", At(n)});
            auto out = db.UpsertScoreRecords(sheet, true);
            // After the first round the twenty rows are already there and get overwritten, and
            // Inserted still counts them, so it is 20 each time.
            check(out && out->Inserted == 20, ErrorText(out));
            auto listed = db.ListScoreRecordsForClass("JHS 1", key);
            // Repeated imports replace the rows for the same learner, subject and term, so the
            // list stays at 20 and never grows with n.
            check(listed && listed->size() == 20, ErrorText(listed));
            break;
          }
          case 2: {
            auto history = db.ImportHistory(key);
            // There is no batch until the first import lands and one afterwards. A larger number
            // would mean that a half-replaced sheet was visible to this thread.
            check(history.has_value() && history->size() <= 1, ErrorText(history));
            check(db.SubjectsImportedForClass("JHS 1", key).has_value(), "subjects imported");
            // Both learners are sent to the class they are already in, so this writes without
            // disturbing the counts checked by other threads.
            check(db.PromoteStudents({{"s1", "JHS 1"}, {"s2", "JHS 1"}}).has_value(), "promote");
            break;
          }
          default: {
            // Odd rounds pick Term 1 and even rounds Term 2, so the first round, with n = 0, picks
            // Term 2.
            check(db.SetCurrentTerm(n % 2 ? key : "2025-2026 Term 2").has_value(), "set current");
            auto current = db.CurrentTerm();
            // The outer check is for the call, the inner one for a term being found. Which term it
            // is stays unchecked, because the other thread of this kind may have switched it
            // since.
            check(current && current->has_value(), "current term");
            check(db.UpsertAttendanceRecords({{"s3", n, 60}}, key).has_value(), "attendance");
            auto metas = db.GetStudentTermMetaByIDs(ids, key);
            // All twenty ids are asked for, but s3 alone has attendance, stored just above, so one
            // entry comes back and learners without a row are left out.
            check(metas && metas->size() == 1, ErrorText(metas));
            break;
          }
        }
      }
    });
  }
  // Joining first makes it fine to read first_failure below without the lock, as no thread can
  // still write it.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << first_failure;
  auto terms = db.ListTerms();
  ASSERT_TRUE(terms);
  // However the switches interleaved, exactly one term may carry the flag. Two would mean that
  // clearing the old flag and setting the new one had come apart.
  EXPECT_EQ(std::ranges::count(*terms, true, &models::Term::Current), 1);
}

}  // namespace
}  // namespace ruro::store::testing
