// App is the application service: every operation the page calls, over the one
// storage handle and the data folder. Start-up (data folder, database open and
// upgrade) runs to completion before any operation is offered, so no operation
// ever runs without a database.
// Thread-safe: operations may run concurrently; App's own fields are written only
// by Startup and Shutdown, and the database serialises its work.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/analysis.hpp"
#include "app/dialogs.hpp"
#include "app/records.hpp"
#include "base/time_text.hpp"
#include "error/error.hpp"
#include "importer/importer.hpp"
#include "models/json.hpp"
#include "models/models.hpp"
#include "store/db.hpp"
#include "workbook/workbook.hpp"

namespace ruro::app {

class Bridge;

// The database's file name in the data folder.
inline constexpr const char* kDatabaseFile = "radaruv-ruro.db";

// A backup as the page lists it. Name is its folder's name in the data folder's
// backups folder ("2026-12-15 22-30-05 before promotion"), the only way to name it
// in a call; When is the local time in that name; Reason is the name's rest
// ("first start of the day", "before promotion", "by hand", "before restore");
// Size counts the database copy and its pictures, in bytes.
struct BackupInfo {
  std::string Name;
  Timestamp When;
  std::string Reason;
  std::int64_t Size = 0;
  friend bool operator==(const BackupInfo&, const BackupInfo&) = default;
};
RURO_JSON_RECORD(BackupInfo, Name, When, Reason, Size)

// The folder the program keeps its data in: `radaruv-ruro` in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), or in the working
// folder when neither is known.
std::string DefaultDataDir();

class App {
 public:
  explicit App(Dialogs& dialogs) : dialogs_(dialogs) {}
  ~App();

  // Creates data_dir (mode 0755, parents included) and opens its database. The
  // messages are those shown to the user before the program stops. The first start
  // of a day backs up a database that already held data; a failure of that backup
  // is written to stderr and does not stop the start.
  Result<void> Startup(const std::string& data_dir);
  // Closes the database; no operation may run afterwards.
  void Shutdown();
  const std::string& appDataDir() const { return app_data_dir_; }

  // Settings and terms.
  Result<models::Settings> GetSettings();
  Result<void> SaveSettings(models::Settings settings);
  Result<std::vector<models::Term>> ListTerms();
  Result<std::optional<models::Term>> CurrentTerm();
  Result<void> CreateTerm(models::Term term);
  Result<void> SetCurrentTerm(std::string key);

  // Score sheets and the roster, always for the current term.
  Result<ImportPreview> PreviewImport(std::string csv, std::string class_name, std::string subject);
  Result<models::ImportOutcome> CommitImport(std::string csv, std::string class_name, std::string subject,
                                             std::string imported_by, bool overwrite);
  Result<std::vector<RosterEntry>> GetRoster(std::string class_name);
  // The current term's history: committed sheets and the changes made by hand.
  Result<std::vector<models::HistoryLine>> GetImportHistory();

  // Excel and CSV templates filled from the roster and the scores on file, written
  // where the save dialog says ("" when cancelled). format is "xlsx" or "csv".
  Result<std::string> DownloadScoreTemplate(std::string class_name, std::string subject, std::string format);
  Result<std::string> DownloadClassWorkbook(std::string class_name);
  // Workbooks come as their .xlsx bytes in base64. A sheet of one previews and
  // commits like a CSV sheet for the chosen subject; a class workbook does every
  // sheet at once, committed in one transaction. In both, a row whose two score (or
  // day) cells are empty is left out.
  Result<std::vector<std::string>> ListWorkbookSheets(std::string workbook_base64);
  Result<ImportPreview> PreviewWorkbookSheet(std::string workbook_base64, std::string sheet,
                                             std::string class_name, std::string subject);
  Result<models::ImportOutcome> CommitWorkbookSheet(std::string workbook_base64, std::string sheet,
                                                    std::string class_name, std::string subject,
                                                    std::string imported_by, bool overwrite);
  // An attendance template (the class's learners, the days on file) as "xlsx" or "csv";
  // an attendance workbook's sheet ("Attendance", or its only one) as the CSV text
  // the attendance import reads, rows without days left out.
  Result<std::string> DownloadAttendanceTemplate(std::string class_name, std::string format);
  Result<std::string> ReadAttendanceWorkbook(std::string workbook_base64);
  Result<WorkbookPreview> PreviewClassWorkbook(std::string workbook_base64, std::string class_name);
  Result<WorkbookOutcome> CommitClassWorkbook(std::string workbook_base64, std::string class_name,
                                              std::string imported_by, bool overwrite);

  // Learners' details (sex, age, house), by hand or from a class list, in any term.
  // UpdateStudentDetails sets the name and details of a learner on file; AddStudent
  // adds one to a class of the settings. A class list ("csv" text, or "xlsx" bytes in
  // base64: its first visible sheet) adds its new learners to class_name and updates
  // those on file there; a blank cell keeps what is on file, and a learner on file in
  // another class is a failing row. Its commit stores every row or none.
  Result<void> UpdateStudentDetails(models::Student student);
  Result<void> AddStudent(models::Student student);
  Result<ClassListPreview> PreviewClassList(std::string data, std::string format, std::string class_name);
  Result<ClassListOutcome> CommitClassList(std::string data, std::string format, std::string class_name);
  Result<std::string> DownloadClassListTemplate(std::string class_name, std::string format);

  // Attendance, dispositions and a learner's term record, for the current term.
  Result<AttendancePreview> PreviewAttendanceImport(std::string csv);
  Result<std::int64_t> CommitAttendanceImport(std::string csv);
  Result<std::int64_t> BulkSaveDisposition(std::vector<models::DispositionRecord> records);
  Result<models::StudentTermMeta> GetStudentTermMeta(std::string student_id);
  Result<void> SaveStudentTermMeta(models::StudentTermMeta meta);

  // Mending, each written whole or not at all with its line in the import history.
  // The first merge or removal of a day backs up the data first ("before mending",
  // one a day) and is refused when that backup fails. MergeStudents moves every mark
  // and term record of from_id to into_id, who keeps their details and class, and
  // removes from_id; a mark or term record both hold is refused until choices settle
  // it. RemoveStudent removes a learner with no marks in any term but the current
  // one, with those marks and their term records; it answers the marks removed.
  Result<MergePreview> PreviewMerge(std::string from_id, std::string into_id);
  Result<MergeOutcome> MergeStudents(std::string from_id, std::string into_id,
                                     std::vector<MergeChoice> choices);
  Result<std::int64_t> RemoveStudent(std::string student_id);
  // A class's marks for one subject in the current term, and the marks changed in the
  // page: every edit checked as a score sheet's row is, a learner of the class, saved
  // together (none when one fails) by saved_by; answers the marks that changed.
  Result<MarkSheet> GetMarkSheet(std::string class_name, std::string subject);
  Result<std::int64_t> SaveMarks(std::string class_name, std::string subject, std::vector<MarkEdit> edits,
                                 std::string saved_by);
  // A term's vacation and reopening dates; the key, year and label stay. DeleteTerm
  // removes only the term created last, when it is not current and holds nothing.
  Result<void> UpdateTermDates(std::string key, std::string vacation_date, std::string reopening_date);
  Result<void> DeleteTerm(std::string key);

  // Computed results.
  Result<std::vector<models::StudentSummary>> GetClassSummary(std::string class_name);
  Result<ReportCardData> GetReportCard(std::string student_id);

  // The analysis of the current term's results: of one class (a class without marks
  // gives Learners 0), and of the whole school with its average term by term.
  Result<analysis::ClassAnalysis> GetClassAnalysis(std::string class_name);
  Result<analysis::SchoolAnalysis> GetSchoolAnalysis();

  // Year-end promotion by the statuses recorded in term_key. A commit backs up the
  // database first and is refused, changing nothing, when that backup fails.
  Result<PromotionPreview> PreviewPromotion(std::vector<PromotionMapping> mappings, std::string term_key);
  Result<PromotionOutcome> CommitPromotion(std::vector<PromotionMapping> mappings, std::string term_key,
                                           std::vector<PromotionOverride> overrides);
  // The year end in one step: for each learner of the preview with no status
  // recorded in term_key (a promotion term), the status their card suggests,
  // written as the promotion status of their term record and nothing else of it.
  Result<RecordedStatuses> RecordSuggestedStatuses(std::vector<PromotionMapping> mappings,
                                                   std::string term_key);

  // Learners who leave. SetLearnerLeft records the day (YYYY-MM-DD) a learner left
  // the school, or clears it with date "". The terms on file keep them; a term
  // created later has them in no roster and promotion skips them. ListLeavers names
  // the class's learners who left or completed school.
  Result<void> SetLearnerLeft(std::string student_id, std::string date);
  Result<std::vector<Leaver>> ListLeavers(std::string class_name);
  // The learners among ids who left or completed school, as the current term sees
  // them (every term when there is none), for the sheets' warnings.
  Result<std::unordered_map<std::string, store::Departure>> departures(const std::vector<std::string>& ids);

  // Documents of the current term, written where the save dialog says; "" when cancelled.
  Result<std::string> GenerateReportCardPDF(std::string student_id);
  Result<std::string> GenerateClassReportCardsPDF(std::string class_name);
  Result<std::string> GenerateClassReportCardsZip(std::string class_name);
  Result<std::string> GenerateOrderOfMeritPDF(std::string class_name);
  Result<std::string> GenerateClassAnalysisPDF(std::string class_name);
  Result<std::string> GenerateSchoolAnalysisPDF();
  // Every class of the settings with marks this term as its class PDF, in one ZIP.
  Result<std::string> GenerateAllClassesZip();

  // Pictures: copies into the assets folder, and their bytes for the page.
  Result<std::string> PickAndSaveImage(std::string purpose);
  Result<std::string> PickAndSaveStudentPhoto(std::string student_id);
  Result<std::string> ReadImageAsDataURI(std::string path);

  // Backups: whole copies of the database with the pictures it names, one folder
  // each under <data folder>/backups, newest first; the newest 30 are kept.
  // RestoreBackup takes a name from the list only, checks that copy, backs up the
  // current data ("before restore"), then puts the copy's data and pictures back
  // (pictures of the same name are replaced, others stay).
  Result<std::vector<BackupInfo>> ListBackups();
  Result<BackupInfo> BackUpNow();
  Result<void> RestoreBackup(std::string name);
  // A backup as one file to keep off the computer: the newest (one made by hand
  // when there is none) zipped where the save dialog says; "" when cancelled.
  Result<std::string> SaveBackupCopy();
  // Restores such a file chosen in the open dialog (cancel does nothing): it is
  // checked whole and unpacked first, then restored as RestoreBackup does.
  Result<void> RestoreBackupFromFile();

  // Internal steps shared by the operations and the document exports.
  Result<models::Term> currentTermOrErr();
  struct ClassResults {
    std::vector<models::StudentSummary> summaries;
    models::Term term;
    models::Settings settings;
    std::optional<models::Term> previous_term;     // the term before, when one is on file
    std::vector<models::StudentSummary> previous;  // the class's summaries in it
  };
  Result<ClassResults> classSummaryWithHistory(const std::string& class_name);
  Result<std::vector<models::StudentSummary>> buildClassSummary(const std::string& class_name,
                                                                const std::string& term_key,
                                                                const models::Settings& settings);

 private:
  // A score sheet read for the current term with the settings' score maxima.
  struct TermSheet {
    models::Term term;
    importer::ScoreSheet sheet;
  };
  Result<TermSheet> readScoreSheet(const std::string& csv);
  // What a sheet's rows are checked against: every learner on file.
  struct SchoolLearners {
    std::vector<models::Student> all;
  };
  Result<SchoolLearners> schoolLearners();
  // Of ids, the learners who left the school or completed it before the current term.
  Result<LeftSchool> learnersWhoLeft(const std::vector<std::string>& ids);
  // A parsed score sheet's preview for class_name and subject in term_key: row errors,
  // new and on-file learners, the rows with the marks on file, the warnings.
  Result<ImportPreview> scorePreview(const importer::ScoreSheet& sheet, const std::string& class_name,
                                     const std::string& subject, const std::string& term_key,
                                     const SchoolLearners& learners);
  // A parsed attendance sheet's preview; also_known counts as learners already stored.
  Result<AttendancePreview> attendancePreview(const importer::AttendanceSheet& sheet,
                                              const std::vector<std::string>& also_known);
  // What a template is filled from: the current term, the settings, the class's learners.
  struct TemplateSource {
    models::Term term;
    models::Settings settings;
    std::vector<models::Student> learners;
  };
  Result<TemplateSource> templateSource(const std::string& class_name);
  Result<workbook::TemplateSheet> scoreTemplate(const TemplateSource& source, const std::string& class_name,
                                                const std::string& subject, const std::string& sheet_name);
  Result<workbook::TemplateSheet> attendanceTemplate(const TemplateSource& source);
  // The workbook in the page's base64, refused when its index names another class or term.
  Result<workbook::Workbook> readWorkbook(const std::string& workbook_base64, const std::string& class_name,
                                          const models::Term& term);
  // One sheet of a workbook as CSV text for a subject, unfilled rows left out.
  Result<std::string> workbookSheetCsv(const std::string& workbook_base64, const std::string& sheet_name,
                                       const std::string& class_name, const std::string& subject);
  // Every sheet of a class workbook, read and checked against what is on file.
  struct ClassWorkbook {
    models::Term term;
    std::vector<WorkbookSheetPreview> previews;  // every visible sheet
    std::vector<std::pair<std::string, importer::ScoreSheet>>
        scores;  // subject, sheet; the "scores" previews' order
    std::optional<importer::AttendanceSheet> attendance;
    WorkbookPreview Preview() const;
  };
  Result<ClassWorkbook> readClassWorkbook(const std::string& workbook_base64, const std::string& class_name);
  // A class list checked against the settings and the learners on file: its failing
  // rows, in sheet order, and the learners to add and to update.
  struct ClassListPlan {
    std::vector<importer::RowError> errors;
    std::vector<models::Student> added;
    std::vector<models::Student> updated;
    std::vector<ClassListPreviewRow> rows;  // the accepted rows as read, in sheet order
  };
  Result<ClassListPlan> readClassList(const std::string& data, const std::string& format,
                                      const std::string& class_name);
  // CommitImport's work, the marks stored with source.
  Result<models::ImportOutcome> commitScoreSheet(const std::string& csv, const std::string& class_name,
                                                 const std::string& subject, const std::string& imported_by,
                                                 bool overwrite, std::string_view source);
  // A sheet may be committed only with no refused row and at least one accepted one.
  static Result<void> checkCommittable(std::size_t rejected, std::size_t accepted);

  // A learner's report card with the settings it was computed under.
  struct LearnerCard {
    ReportCardData card;
    models::Settings settings;
  };
  Result<LearnerCard> learnerCard(const std::string& student_id);
  // Asks where to save, then writes bytes there whole; "" when cancelled.
  Result<std::string> saveDocument(const SaveFileRequest& request, std::string_view bytes,
                                   std::string_view failure_phrase);

  // The day's first merge or removal backs up first; later ones that day do not.
  Result<void> mendingBackup();
  // A change-log line of kind made now, under the current term (none when no term is current).
  Result<store::ChangeEntry> changeEntry(std::string kind, std::string description);

  // A new backup for reason, then the oldest beyond the kept number removed, never
  // one named in spare. backups_mu_ is held by the caller.
  Result<BackupInfo> writeBackup(std::string_view reason, const std::vector<std::string>& spare = {});
  // writeBackup with backups_mu_ taken.
  Result<BackupInfo> backUp(std::string_view reason);
  void pruneBackups(const std::vector<std::string>& spare);
  // RestoreBackup's work on the backup folder at folder_path (name is its folder
  // name, kept from pruning); checked is set once the copy passed its checks, and
  // nothing is changed before. backups_mu_ is held by the caller.
  Result<void> restoreFolder(const std::string& folder_path, const std::string& name, bool& checked);
  // The start of the day's backup, unless one was made today, after removing what
  // backups cut off by a kill left; failures only logged.
  void dailyBackup();

  Dialogs& dialogs_;
  std::string app_data_dir_;
  std::unique_ptr<store::DB> db_;
  // One backup or restore at a time: each reads and changes the backups folder as a whole.
  std::mutex backups_mu_;
};

// Offers every page operation of app on bridge under its own name.
void BindOperations(Bridge& bridge, App& app);

// The class record of class_name: the first entry of settings.Classes with that
// name, else a JHS class of that name with no teacher.
models::ClassInfo ClassRecord(const models::Settings& settings, const std::string& class_name);

// The learners and score records that committing sheet stores, appended in sheet order.
void SheetRecords(const importer::ScoreSheet& sheet, const std::string& class_name,
                  const std::string& subject, const std::string& term_key, const std::string& imported_by,
                  Timestamp imported_at, std::vector<store::StudentIdentity>& learners,
                  std::vector<models::ScoreRecord>& records);

// The workbook whose .xlsx bytes the page sent in base64.
Result<workbook::Workbook> DecodeWorkbook(const std::string& workbook_base64);

// "left the school on 2026-03-02" or "completed basic school on 2026-07-24".
std::string DepartureEvent(const store::Departure& departure);

// name without the characters file systems refuse (\ / : * ? " < > |).
std::string sanitizeFilename(std::string_view name);

// Copies src to dst through a temporary file beside dst, so a failure leaves dst
// as it was and copying a file onto itself leaves it untouched.
Result<void> copyFile(const std::string& src, const std::string& dst);

}  // namespace ruro::app
