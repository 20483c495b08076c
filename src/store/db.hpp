// A DB is the storage handle: the one SQLite connection to the school's database
// file, through which every record is read and written. Open brings the file's
// schema up to date; every operation returns its outcome as a value, and a write
// of several statements is stored whole or not at all.
// Thread-safe: any number of threads may call one DB at once; each operation holds
// the connection for its whole length, so operations run one after another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "error/error.hpp"
#include "models/models.hpp"

struct sqlite3;

namespace ruro::store {

namespace detail {
class Transaction;
}

// A learner's notes for one term and whether they are stored. When not found,
// meta holds only the two ids asked for.
struct TermMetaLookup {
  models::StudentTermMeta meta;
  bool found = false;
};

using IDSet = std::unordered_set<std::string>;

// What a score sheet says of a learner: the ID, the name and the class it was imported for.
struct StudentIdentity {
  std::string ID;
  std::string Name;
  std::string Class;
};

// Where a stored mark came from: rows stored before sources were kept read "import".
inline constexpr const char* kSourceSheet = "sheet";        // a CSV score sheet
inline constexpr const char* kSourceWorkbook = "workbook";  // an .xlsx sheet or class workbook
inline constexpr const char* kSourcePage = "page";          // edited in the page
inline constexpr const char* kSourceMerge = "merge";        // moved by merging two learners

// One line of the change log: what was changed by hand, when and by whom. TermKey
// is the term whose import history shows it; RowCount the marks it touched.
struct ChangeEntry {
  Timestamp At;
  std::string Kind;  // "page", "merge", "remove" or "term"
  std::string TermKey;
  std::string Class;
  std::string Subject;
  std::string Actor;
  std::int64_t RowCount = 0;
  std::string Description;
};

// How a merge settles what both learners have: a mark of one subject in one term
// ("Subject|TermKey") or a term record of one term (its key) is kept from the learner
// merged away when named in the from set, the other learner's when in the into set.
struct MergeDecisions {
  std::unordered_set<std::string> from_marks, into_marks;
  std::unordered_set<std::string> from_records, into_records;
};
// The key a mark clash is named by in MergeDecisions.
std::string MarkKey(std::string_view subject, std::string_view term_key);

struct MergeCounts {
  std::int64_t marks = 0;    // marks now the other learner's
  std::int64_t records = 0;  // term records now the other learner's
};

// A learner who left the school, or completed it. Kind is "left" or "completed",
// Date the day recorded (YYYY-MM-DD). InTerm: the learner still belongs to the term
// asked about, which is so for every term on file when the departure was recorded
// and for none created after.
struct Departure {
  std::string Kind;
  std::string Date;
  bool InTerm = false;
  friend bool operator==(const Departure&, const Departure&) = default;
};

struct DepartedStudent {
  models::Student student;
  Departure departure;
};

class DB;

// How commits reach the disk. The defaults are the program's: a commit reported as
// saved survives a power cut. The others exist to measure what that costs.
struct OpenOptions {
  enum class Journal { WAL, Rollback };
  enum class Sync { Full, Normal };
  Journal journal = Journal::WAL;
  Sync sync = Sync::Full;
};

// Opens (creating when missing) the database file at path with foreign keys on and
// the given journal, creates the tables and upgrades a file of the earlier layout.
// Fails with "migrate database: <cause>" when the file cannot be opened, is not a
// database, cannot take the journal mode (an in-memory database keeps no
// write-ahead log) or cannot be upgraded, and returns no handle then.
Result<std::unique_ptr<DB>> Open(const std::string& path, const OpenOptions& options = {});

class DB {
 public:
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;
  ~DB();

  // Closes the connection. Later operations fail with "database is closed"; a
  // second Close does nothing.
  Result<void> Close();

  // Settings. The first read of a new database stores DefaultSettings() and
  // returns it; later reads return exactly three LevelSubjects (Kindergarten,
  // Primary, JHS) and leave Subjects and CoreSubjects absent. A save replaces the
  // whole configuration, checks nothing, and keeps none of it when it fails.
  Result<models::Settings> GetSettings();
  Result<void> SaveSettings(const models::Settings& settings);

  // Terms, in creation order. CreateTerm builds Key as "AcademicYear Label" and
  // ignores the given Key and Current; a repeated key fails with
  // "create term \"<key>\": <cause>". SetCurrentTerm of an unknown key fails with
  // "no such term \"<key>\"" and keeps the current one. CurrentTerm and
  // PreviousTerm (the term created just before key) are empty when there is none.
  Result<std::vector<models::Term>> ListTerms();
  Result<std::optional<models::Term>> CurrentTerm();
  Result<void> CreateTerm(const models::Term& term);
  Result<void> SetCurrentTerm(const std::string& key);
  Result<std::optional<models::Term>> PreviousTerm(const std::string& key);

  // Learners. UpsertStudentIdentity creates a learner or changes only the name and
  // class of an existing one; SaveStudent writes every field. Lookups by a list of
  // ids leave out the ids not found; an empty list runs no statement.
  // PromoteStudents moves each learner (id → new class) in one transaction; an
  // unknown id changes nothing. ListStudentsByClass orders by name in byte order.
  Result<void> UpsertStudentIdentity(const std::string& id, const std::string& name,
                                     const std::string& class_name);
  Result<void> SaveStudent(const models::Student& student);
  Result<std::optional<models::Student>> GetStudent(const std::string& id);
  Result<IDSet> ExistingStudentIDs(const std::vector<std::string>& ids);
  Result<std::unordered_map<std::string, models::Student>> GetStudentsByIDs(
      const std::vector<std::string>& ids);
  // completed are marked as having completed school on date (see SetDeparture), in
  // the same transaction as the moves.
  Result<void> PromoteStudents(const std::unordered_map<std::string, std::string>& moves,
                               const std::vector<std::string>& completed = {}, const std::string& date = "");
  Result<std::vector<models::Student>> ListStudentsByClass(const std::string& class_name);
  // Learners' details. UpdateStudentDetails sets the name, sex, age and house of the
  // learner student.ID, keeping its class and photo; false when there is no such
  // learner. SaveClassList inserts added (ID, name, class and details, no photo) and
  // updates updated as UpdateStudentDetails does, in one transaction.
  Result<bool> UpdateStudentDetails(const models::Student& student);
  Result<void> SaveClassList(const std::vector<models::Student>& added,
                             const std::vector<models::Student>& updated);

  // Departures. SetDeparture records that the learner id left (kind "left") or
  // completed school (kind "completed") on date, or clears it (kind ""); the newest
  // term on file then is the last whose roster holds them. False when there is no
  // such learner. Departures answers for the ids that have a departure, in term_key;
  // DeparturesInClass lists the class's departed learners by name.
  Result<bool> SetDeparture(const std::string& id, const std::string& kind, const std::string& date);
  Result<std::unordered_map<std::string, Departure>> Departures(const std::vector<std::string>& ids,
                                                                const std::string& term_key);
  Result<std::vector<DepartedStudent>> DeparturesInClass(const std::string& class_name,
                                                         const std::string& term_key);

  // Scores: one per learner, subject and term. UpsertScoreRecords writes the list
  // in one transaction; a learner who already has the score is replaced
  // (overwrite) or left alone and counted as skipped. ImportedAt is stored as
  // given; the rows of one commit share it, which is what groups them into one
  // ImportHistory line (newest first).
  Result<models::ImportOutcome> UpsertScoreRecords(const std::vector<models::ScoreRecord>& records,
                                                   bool overwrite);
  // A committed score sheet: each learner created or given the sheet's name and
  // class, then the scores as UpsertScoreRecords, all in one transaction, so a
  // sheet that fails changes no learner either.
  Result<models::ImportOutcome> CommitScoreSheet(const std::vector<StudentIdentity>& learners,
                                                 const std::vector<models::ScoreRecord>& records,
                                                 bool overwrite, std::string_view source);
  // Several sheets at once, as a class workbook brings them: the learners as
  // CommitScoreSheet, each sheet's scores (one outcome per sheet, in order) and the
  // attendance for term_key, all in one transaction.
  Result<std::vector<models::ImportOutcome>> CommitSheets(
      const std::vector<StudentIdentity>& learners,
      const std::vector<std::vector<models::ScoreRecord>>& sheets,
      const std::vector<models::AttendanceRecord>& attendance, const std::string& term_key, bool overwrite,
      std::string_view source);
  Result<IDSet> ExistingScoreStudentIDs(const std::string& subject, const std::string& term_key,
                                        const std::vector<std::string>& ids);
  Result<std::vector<models::ScoreRecord>> ListScoreRecords(const std::string& class_name,
                                                            const std::string& subject,
                                                            const std::string& term_key);
  Result<std::vector<models::ScoreRecord>> ListScoreRecordsForClass(const std::string& class_name,
                                                                    const std::string& term_key);
  // The class's scores as results need them, in ListScoreRecordsForClass's order:
  // StudentID, Subject and the two scores read, Class and TermKey the arguments,
  // ImportedBy and ImportedAt left empty. Skipping the import columns (a time to
  // parse per row) makes a report card a fifth cheaper.
  Result<std::vector<models::ScoreRecord>> ListScoresForResults(const std::string& class_name,
                                                                const std::string& term_key);
  // Every class's scores in term_key, read as ListScoresForResults reads them (Class
  // read too), ordered by class and then by when they were first stored, so each
  // class's run holds its records in the order that query gives them.
  Result<std::vector<models::ScoreRecord>> ListScoresForTerm(const std::string& term_key);
  Result<std::unordered_map<std::string, IDSet>> SubjectsImportedForClass(const std::string& class_name,
                                                                          const std::string& term_key);
  Result<std::vector<models::ImportBatch>> ImportHistory(const std::string& term_key);

  // What a sheet's preview compares its rows with: every learner of the school (by
  // ID), and the marks on file for subject in term_key of the ids given (by ID).
  Result<std::vector<models::Student>> ListStudents();
  Result<std::unordered_map<std::string, models::ScoreRecord>> ScoresOnFile(
      const std::string& subject, const std::string& term_key, const std::vector<std::string>& ids);
  // Mending, each in one transaction with its change-log line (change). History is
  // term_key's import history: the committed sheets' batches (marks later edited or
  // merged leave them) and the changes logged under it, newest first.
  // ListStudentScores and ListStudentTermMetas read a learner's in every term.
  // MergeStudents gives every mark and term record of from to into (a mark keeps its
  // class unless into has marks in its term, whose class it then takes, or is of
  // current_term, where into's class is taken), settling each clash as keep says and
  // refusing one it does not name; then removes from. RemoveStudent deletes a learner
  // with no marks outside term_key, their marks and term records; it returns the
  // marks removed. SaveEditedScores writes records (source "page") over what is on
  // file. UpdateTermDates changes a term's two dates (false when no such term);
  // DeleteTerm removes the term created last when it is not current and holds no
  // marks and no term records, and refuses any other with the reason.
  Result<std::vector<models::HistoryLine>> History(const std::string& term_key);
  Result<std::vector<models::ScoreRecord>> ListStudentScores(const std::string& id);
  Result<std::vector<models::StudentTermMeta>> ListStudentTermMetas(const std::string& id);
  Result<MergeCounts> MergeStudents(const std::string& from, const std::string& into,
                                    const MergeDecisions& keep, const std::string& current_term,
                                    const ChangeEntry& change);
  Result<std::int64_t> RemoveStudent(const std::string& id, const std::string& term_key,
                                     const ChangeEntry& change);
  Result<void> SaveEditedScores(const std::vector<models::ScoreRecord>& records, const ChangeEntry& change);
  Result<bool> UpdateTermDates(const std::string& key, const std::string& vacation_date,
                               const std::string& reopening_date, const ChangeEntry& change);
  Result<void> DeleteTerm(const std::string& key, const ChangeEntry& change);

  // Term records. SaveStudentTermMeta writes every field; the attendance and
  // disposition writes touch only their own columns, create missing rows with the
  // other columns empty, store the whole list or nothing, and return its length.
  Result<TermMetaLookup> GetStudentTermMeta(const std::string& student_id, const std::string& term_key);
  Result<void> SaveStudentTermMeta(const models::StudentTermMeta& meta);
  Result<std::unordered_map<std::string, models::StudentTermMeta>> GetStudentTermMetaByIDs(
      const std::vector<std::string>& ids, const std::string& term_key);
  Result<std::int64_t> UpsertAttendanceRecords(const std::vector<models::AttendanceRecord>& records,
                                               const std::string& term_key);
  // Sets only the promotion status of each learner's record in term_key (a missing
  // record is created with nothing else set), all or none.
  Result<std::int64_t> RecordPromotionStatuses(const std::vector<models::StudentTermMeta>& statuses,
                                               const std::string& term_key);
  Result<std::int64_t> UpsertDispositionRecords(const std::vector<models::DispositionRecord>& records,
                                                const std::string& term_key);

  // Backups. BackupTo writes a consistent copy of the whole database to a new file
  // at path: one file on its own (no journal beside it), taken while no other
  // operation runs. RestoreFrom refuses, with the reason for the user, a copy that
  // cannot be read, is damaged (PRAGMA integrity_check) or is not a database of
  // this program; otherwise it runs before_replace (the caller's last word: its
  // failure refuses the restore), then makes the copy's content this database's
  // in one step no operation sees half done, and upgrades it as Open does (a copy
  // may predate a column). The copy is opened read-only and left as it is.
  Result<void> BackupTo(const std::string& path);
  Result<void> RestoreFrom(const std::string& path, const std::function<Result<void>()>& before_replace);

 private:
  friend Result<std::unique_ptr<DB>> Open(const std::string& path, const OpenOptions& options);
  explicit DB(sqlite3* conn) : conn_(conn) {}

  // Everything below runs with mu_ held.
  Result<void> migrate();
  Result<void> migrateSubjectsTable();
  Result<bool> columnExists(std::string_view table, std::string_view column);
  Result<void> logChange(const ChangeEntry& change);

  Result<void> saveSettings(const models::Settings& settings);
  Result<std::vector<models::ScoreBand>> loadScoreBands(std::string_view kind);
  Result<std::vector<models::PercentileBand>> loadStanineBands();
  Result<std::vector<models::LevelSubjects>> loadLevelSubjects();
  Result<std::vector<models::ClassInfo>> loadClasses();
  Result<void> replaceScoreBands(detail::Transaction& tx, std::string_view kind,
                                 const std::vector<models::ScoreBand>& bands);
  Result<void> replaceStanineBands(detail::Transaction& tx, const std::vector<models::PercentileBand>& bands);
  Result<void> replaceLevelSubjects(detail::Transaction& tx, const std::vector<models::LevelSubjects>& lists);
  Result<void> replaceClasses(detail::Transaction& tx, const std::vector<models::ClassInfo>& classes);

  std::mutex mu_;
  sqlite3* conn_ = nullptr;
};

// The picture files the database at path names (the school's logo, signature and
// stamp, the class teachers' signatures, the learners' photos), each once.
Result<std::vector<std::string>> PicturePaths(const std::string& path);

}  // namespace ruro::store
