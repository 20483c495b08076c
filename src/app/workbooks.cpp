/*
 * Writes Excel and CSV templates for marks and attendance, and reads filled workbooks back for
 * preview and import. Templates are filled with what is on file, and the workbook readers check
 * the index a template carries so that marks do not land in another class, term or subject. A
 * single sheet is turned into CSV by Prepare and then follows the same path as a CSV import. A
 * class workbook is read whole by readClassWorkbook, which both its preview and its commit call,
 * and is stored in one transaction.
 */
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "app/app.hpp"
#include "base/base64.hpp"
#include "base/gofmt.hpp"
#include "workbook/workbook.hpp"

namespace ruro::app {

namespace {

using workbook::TemplateSheet;

const FileFilter kXlsxFilter{"Excel Workbook (*.xlsx)", "*.xlsx"};
const FileFilter kCsvFilter{"CSV UTF-8 (*.csv)", "*.csv"};

// The two cells a teacher fills on each kind of sheet, as the importers match headers.
constexpr std::string_view kScoreCells[] = {"classscore", "examscore"};
constexpr std::string_view kAttendanceCells[] = {"dayspresent", "totalschooldays"};

// A sheet ready for an importer: its CSV text with every row whose two value cells are
// empty blanked (a template's learner without marks yet; the row keeps its number),
// and whether any row has a value at all.
struct PreparedSheet {
  std::string csv;
  bool filled = false;
};

// Takes the sheet by value because it blanks rows in it. Callers that still need the sheet's name
// afterwards pass a copy or save the name first.
PreparedSheet Prepare(workbook::Sheet sheet, std::span<const std::string_view> value_headers) {
  // The header is the first row that has any cells, so blank rows above it do no harm.
  auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [](const auto& r) { return !r.empty(); });
  std::vector<std::size_t> columns;
  if (header != sheet.rows.end()) {
    for (const std::string_view wanted : value_headers) {
      // Searches from the right, so of two columns with the same header the last one counts. The
      // test lowers c before the body uses it, which keeps the unsigned index from running below
      // zero.
      for (std::size_t c = header->size(); c-- > 0;) {
        if (importer::FoldName((*header)[c]) == wanted) {
          columns.push_back(c);
          break;
        }
      }
    }
  }
  // Without the columns there is nothing to leave out; the importer names what is missing.
  if (columns.size() != value_headers.size()) return {workbook::ToCsv(sheet), true};
  bool filled = false;
  for (auto row = header + 1; row < sheet.rows.end(); ++row) {
    // Both cells must be empty. A row with one mark of two is kept as filled and left to the
    // importer to judge. A row too short to reach a column counts as empty there.
    const bool empty = std::all_of(columns.begin(), columns.end(), [&](std::size_t c) {
      return c >= row->size() || importer::FoldName((*row)[c]).empty();
    });
    if (empty) {
      // The row keeps its place and width, so row numbers in the importer's errors still match the
      // workbook the teacher sees.
      row->assign(row->size(), std::string());
    } else {
      filled = true;
    }
  }
  return {workbook::ToCsv(sheet), filled};
}

std::string TermName(const models::Term& term) {
  return fmt::format("{} {}", term.AcademicYear, term.Label);
}

// The subjects of the class's level, in settings order.
std::vector<std::string> ClassSubjects(const models::Settings& settings, const std::string& class_name) {
  const auto level = settings.SubjectsForLevel(ClassRecord(settings, class_name).Level);
  // A level without a subject list gives an empty vector, which callers treat like an empty list.
  return level.Subjects.value_or(std::vector<std::string>{});
}

}  // namespace

// ---- Templates ----

Result<App::TemplateSource> App::templateSource(const std::string& class_name) {
  // Reads the term, the settings and the class's learners once, so all sheets of a class workbook
  // are built from the same data.
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto learners = db_->ListStudentsByClass(class_name);
  if (!learners) return Fail(learners.error());
  return TemplateSource{std::move(*term), std::move(*settings), std::move(*learners)};
}

// Makes one row for each learner of the source, in its order. Scores on file for anyone not in
// that list do not appear.
Result<workbook::TemplateSheet> App::scoreTemplate(const TemplateSource& source,
                                                   const std::string& class_name, const std::string& subject,
                                                   const std::string& sheet_name) {
  auto scores = db_->ListScoreRecords(class_name, subject, source.term.Key);
  if (!scores) return Fail(scores.error());
  std::unordered_map<std::string, const models::ScoreRecord*> on_file;
  // The pointers refer to elements of *scores, which lives to the end of the function.
  for (const auto& s : *scores) on_file[s.StudentID] = &s;
  TemplateSheet sheet{TemplateSheet::Kind::Scores,  sheet_name, subject, source.settings.ClassScoreMax,
                      source.settings.ExamScoreMax, {}};
  for (const auto& learner : source.learners) {
    // Without a score on file both cells stay nullopt, which is different from a mark of 0.
    workbook::TemplateRow row{learner.ID, learner.Name, std::nullopt, std::nullopt};
    if (const auto it = on_file.find(learner.ID); it != on_file.end()) {
      row.first = it->second->ClassScore;
      row.second = it->second->ExamScore;
    }
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

Result<std::string> App::DownloadScoreTemplate(std::string class_name, std::string subject,
                                               std::string format) {
  if (format != "xlsx" && format != "csv") return Fail(fmt::format("no template format {}", Quote(format)));
  if (subject.empty()) return Fail("choose a subject first");
  auto source = templateSource(class_name);
  if (!source) return Fail(source.error());
  // One subject in, one name out, hence the first element. The subject itself is passed separately
  // to the template.
  auto sheet = scoreTemplate(*source, class_name, subject, workbook::SheetNames({subject}, {})[0]);
  if (!sheet) return Fail(sheet.error());

  // Class, subject and term are free text, so the name is cleaned before it is offered as a file
  // name.
  const std::string name = sanitizeFilename(
      fmt::format("{} {} Scores - {}.{}", class_name, subject, TermName(source->term), format));
  if (format == "csv") {
    return saveDocument({"Save Score Template", name, {kCsvFilter}}, workbook::WriteCsv(*sheet),
                        "save template");
  }
  auto bytes = workbook::WriteXlsx({class_name, source->term.Key, {std::move(*sheet)}});
  if (!bytes) return Fail(bytes.error());
  return saveDocument({"Save Score Template", name, {kXlsxFilter}}, *bytes, "save template");
}

Result<std::string> App::DownloadClassWorkbook(std::string class_name) {
  auto source = templateSource(class_name);
  if (!source) return Fail(source.error());
  const std::vector<std::string> subjects = ClassSubjects(source->settings, class_name);
  // Checked first, as a book with only an attendance sheet would not be a scores workbook.
  if (subjects.empty())
    return Fail(fmt::format("the level of {} has no subjects yet; add them in Settings", class_name));

  workbook::TemplateBook book{class_name, source->term.Key, {}};
  // names[i] belongs to subjects[i]. readClassWorkbook makes the same call to recognise sheets by
  // these names, so the two calls must stay alike.
  const std::vector<std::string> names =
      workbook::SheetNames(subjects, {std::string(workbook::kAttendanceSheet)});
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    auto sheet = scoreTemplate(*source, class_name, subjects[i], names[i]);
    if (!sheet) return Fail(sheet.error());
    book.sheets.push_back(std::move(*sheet));
  }

  auto attendance = attendanceTemplate(*source);
  if (!attendance) return Fail(attendance.error());
  book.sheets.push_back(std::move(*attendance));

  auto bytes = workbook::WriteXlsx(book);
  if (!bytes) return Fail(bytes.error());
  const std::string name =
      sanitizeFilename(fmt::format("{} Scores Workbook - {}.xlsx", class_name, TermName(source->term)));
  return saveDocument({"Save Class Workbook", name, {kXlsxFilter}}, *bytes, "save workbook");
}

// Shared by the attendance template and the last sheet of the class workbook. Learners without a
// term record still get a row, with both cells empty.
Result<workbook::TemplateSheet> App::attendanceTemplate(const TemplateSource& source) {
  std::vector<std::string> ids;
  ids.reserve(source.learners.size());
  for (const auto& l : source.learners) ids.push_back(l.ID);
  auto metas = db_->GetStudentTermMetaByIDs(ids, source.term.Key);
  if (!metas) return Fail(metas.error());
  // Attendance has no subject and no maximum marks, so those fields are blank and zero.
  TemplateSheet attendance{
      TemplateSheet::Kind::Attendance, std::string(workbook::kAttendanceSheet), "", 0, 0, {}};
  for (const auto& learner : source.learners) {
    workbook::TemplateRow row{learner.ID, learner.Name, std::nullopt, std::nullopt};
    // A term record saved before any attendance holds 0 of 0 days: that is no attendance on file.
    if (const auto it = metas->find(learner.ID); it != metas->end() && it->second.TotalSchoolDays > 0) {
      // The template row has the same two number cells for marks and for days, so the whole days
      // are converted.
      row.first = static_cast<double>(it->second.DaysPresent);
      row.second = static_cast<double>(it->second.TotalSchoolDays);
    }
    attendance.rows.push_back(std::move(row));
  }
  return attendance;
}

Result<std::string> App::DownloadAttendanceTemplate(std::string class_name, std::string format) {
  if (format != "xlsx" && format != "csv") return Fail(fmt::format("no template format {}", Quote(format)));
  auto source = templateSource(class_name);
  if (!source) return Fail(source.error());
  auto sheet = attendanceTemplate(*source);
  if (!sheet) return Fail(sheet.error());
  const std::string name =
      sanitizeFilename(fmt::format("{} Attendance - {}.{}", class_name, TermName(source->term), format));
  if (format == "csv") {
    return saveDocument({"Save Attendance Template", name, {kCsvFilter}}, workbook::WriteCsv(*sheet),
                        "save template");
  }
  auto bytes = workbook::WriteXlsx({class_name, source->term.Key, {std::move(*sheet)}});
  if (!bytes) return Fail(bytes.error());
  return saveDocument({"Save Attendance Template", name, {kXlsxFilter}}, *bytes, "save template");
}

// ---- Reading workbooks ----

Result<workbook::Workbook> App::readWorkbook(const std::string& workbook_base64,
                                             const std::string& class_name, const models::Term& term) {
  // A workbook without an index, such as one a teacher made, passes without the checks below. An
  // empty class_name skips only the class check, for callers that have no class to compare.
  auto book = DecodeWorkbook(workbook_base64);
  if (!book) return Fail(book.error());
  // A template's marks belong to the class and term it was made for.
  if (const auto index = workbook::ReadIndex(*book)) {
    if (!class_name.empty() && index->class_name != class_name) {
      return Fail(fmt::format("this workbook was made for {}, not {}; choose {} as the class",
                              index->class_name, class_name, index->class_name));
    }
    // Keys are compared exactly. A template downloaded last term is refused even if its class is
    // right.
    if (index->term_key != term.Key) {
      return Fail(fmt::format(
          "this workbook was made for the term {}, but the current term is {}; make that term current in "
          "Settings, or download a new template",
          index->term_key, term.Key));
    }
  }
  return book;
}

Result<workbook::Workbook> DecodeWorkbook(const std::string& workbook_base64) {
  auto bytes = base64::Decode(workbook_base64);
  // The decoder's own error is replaced by a message that tells the user what to do.
  if (!bytes) return Fail("the workbook did not arrive whole; choose it again");
  return workbook::Read(*bytes);
}

Result<std::vector<std::string>> App::ListWorkbookSheets(std::string workbook_base64) {
  auto book = DecodeWorkbook(workbook_base64);
  if (!book) return Fail(book.error());
  std::vector<std::string> names;
  for (const auto& sheet : book->sheets) {
    // Hidden sheets are not offered, and the functions that read marks and attendance pass over
    // them as well.
    if (!sheet.hidden) names.push_back(sheet.name);
  }
  if (names.empty())
    return Fail("every sheet of this workbook is hidden; show the one with the marks and save it");
  return names;
}

Result<std::string> App::workbookSheetCsv(const std::string& workbook_base64, const std::string& sheet_name,
                                          const std::string& class_name, const std::string& subject) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto book = readWorkbook(workbook_base64, class_name, *term);
  if (!book) return Fail(book.error());
  const auto index = workbook::ReadIndex(*book);
  // Pointers into book->sheets, so the book must stay alive and its sheets in place until the
  // chosen one has been read.
  std::vector<workbook::Sheet*> visible;
  for (auto& s : book->sheets) {
    if (!s.hidden) visible.push_back(&s);
  }
  workbook::Sheet* sheet = nullptr;
  for (auto* s : visible) {
    if (s->name == sheet_name) sheet = s;
  }
  // Falls back to the only visible sheet just when no name was given. A name that matches nothing
  // is an error, even in a workbook with one sheet.
  if (sheet == nullptr && sheet_name.empty() && visible.size() == 1) sheet = visible.front();
  if (sheet == nullptr) return Fail(fmt::format("the workbook has no sheet named {}", Quote(sheet_name)));
  if (index) {
    const auto it = index->subject_of_sheet.find(sheet->name);
    // A sheet the index does not list is taken as it is. For a listed one the subject must match,
    // ignoring case: marks filled in for one subject cannot be imported as another.
    if (it != index->subject_of_sheet.end() &&
        importer::FoldName(it->second) != importer::FoldName(subject)) {
      return Fail(fmt::format("the sheet {} holds the marks of {}; choose {} as the subject",
                              Quote(sheet->name), it->second, it->second));
    }
  }
  // Passes a copy, because the message below and its caller still need sheet->name.
  PreparedSheet prepared = Prepare(*sheet, kScoreCells);
  if (!prepared.filled)
    return Fail(fmt::format("no marks are filled in on the sheet {} yet", Quote(sheet->name)));
  return std::move(prepared.csv);
}

Result<ImportPreview> App::PreviewWorkbookSheet(std::string workbook_base64, std::string sheet,
                                                std::string class_name, std::string subject) {
  auto csv = workbookSheetCsv(workbook_base64, sheet, class_name, subject);
  if (!csv) return Fail(csv.error());
  // From here on the sheet is treated like an uploaded CSV, with the same parsing, counts and
  // warnings.
  return PreviewImport(std::move(*csv), std::move(class_name), std::move(subject));
}

Result<models::ImportOutcome> App::CommitWorkbookSheet(std::string workbook_base64, std::string sheet,
                                                       std::string class_name, std::string subject,
                                                       std::string imported_by, bool overwrite) {
  // The workbook is decoded and checked again, so a term changed since the preview is noticed
  // here.
  auto csv = workbookSheetCsv(workbook_base64, sheet, class_name, subject);
  if (!csv) return Fail(csv.error());
  return commitScoreSheet(*csv, class_name, subject, imported_by, overwrite, store::kSourceWorkbook);
}

Result<std::string> App::ReadAttendanceWorkbook(std::string workbook_base64) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  // No class is passed, so a template made for any class is accepted, as long as it is for the
  // current term.
  auto book = readWorkbook(workbook_base64, "", *term);
  if (!book) return Fail(book.error());
  std::vector<workbook::Sheet*> visible;
  workbook::Sheet* sheet = nullptr;
  for (auto& s : book->sheets) {
    if (s.hidden) continue;
    visible.push_back(&s);
    // Matched ignoring case. If several visible sheets fit, the last one is used.
    if (importer::FoldName(s.name) == importer::FoldName(workbook::kAttendanceSheet)) sheet = &s;
  }
  // A workbook with one visible sheet needs no particular name.
  if (sheet == nullptr && visible.size() == 1) sheet = visible.front();
  if (sheet == nullptr) {
    return Fail(fmt::format("the workbook has no sheet named {}", Quote(workbook::kAttendanceSheet)));
  }
  // Copied before the sheet is moved into Prepare, as the error message needs it afterwards.
  const std::string name = sheet->name;
  PreparedSheet prepared = Prepare(std::move(*sheet), kAttendanceCells);
  if (!prepared.filled) return Fail(fmt::format("no days are filled in on the sheet {} yet", Quote(name)));
  return std::move(prepared.csv);
}

// ---- Class workbooks ----

Result<App::ClassWorkbook> App::readClassWorkbook(const std::string& workbook_base64,
                                                  const std::string& class_name) {
  // Reads every visible sheet into a preview, and keeps the parsed scores and attendance beside
  // them for the commit. A sheet that cannot be parsed is noted in its own preview and the others
  // are still read, while a store error ends the whole call.
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto book = readWorkbook(workbook_base64, class_name, *term);
  if (!book) return Fail(book.error());

  const std::vector<std::string> subjects = ClassSubjects(*settings, class_name);
  const std::vector<std::string> short_names =
      workbook::SheetNames(subjects, {std::string(workbook::kAttendanceSheet)});
  const auto index = workbook::ReadIndex(*book);
  // The subject a sheet is for: by the template's index, else by its name or the
  // name a template gives the subject's sheet, ignoring case.
  const auto subject_of = [&](const std::string& sheet_name) -> std::optional<std::string> {
    // The index entry replaces the sheet's own name. If the index ties a sheet called "Sheet1" to
    // a subject, that subject is searched for; a sheet renamed after download is no longer found
    // there and goes by its new name.
    std::string wanted = importer::FoldName(sheet_name);
    if (index) {
      if (const auto it = index->subject_of_sheet.find(sheet_name); it != index->subject_of_sheet.end()) {
        wanted = importer::FoldName(it->second);
      }
    }
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      if (importer::FoldName(subjects[i]) == wanted || importer::FoldName(short_names[i]) == wanted) {
        return subjects[i];
      }
    }
    return std::nullopt;
  };

  auto learners = schoolLearners();
  if (!learners) return Fail(learners.error());
  // The term is moved into result here, so later code must read result.term.
  ClassWorkbook result{std::move(*term), {}, {}, {}};
  std::unordered_set<std::string> seen_subjects;
  std::vector<std::string> score_ids;
  std::optional<std::size_t> attendance_at;  // the attendance sheet's place among the previews
  for (auto& sheet : book->sheets) {
    if (sheet.hidden) continue;
    WorkbookSheetPreview preview;
    preview.Sheet = sheet.name;
    const std::optional<std::string> subject = subject_of(sheet.name);
    // A subject match wins, so a subject with the same name as the attendance sheet would be read
    // as scores.
    const bool is_attendance =
        !subject && importer::FoldName(sheet.name) == importer::FoldName(workbook::kAttendanceSheet);
    if (!subject && !is_attendance) {
      // Such a sheet is shown but does not block the import, so teachers may keep sheets of their
      // own in the workbook.
      preview.Status = "no such subject";
      result.previews.push_back(std::move(preview));
      continue;
    }
    PreparedSheet prepared =
        Prepare(std::move(sheet), subject ? std::span(kScoreCells) : std::span(kAttendanceCells));
    if (subject) preview.Subject = *subject;
    // Tested before the check for a second sheet, so an empty copy does not take the place of the
    // filled one.
    if (!prepared.filled) {
      preview.Status = "not filled in";
      result.previews.push_back(std::move(preview));
      continue;
    }
    preview.Status = subject ? "scores" : "attendance";
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of this pass.
    const std::string& twin_of = subject ? *subject : std::string(workbook::kAttendanceSheet);
    // The first filled sheet claims the subject or the attendance, even if it later proves
    // unreadable. A second one is marked unreadable, which blocks the import until one is removed.
    if (!seen_subjects.insert(importer::FoldName(twin_of)).second) {
      preview.Status = "unreadable";
      preview.Error = fmt::format("a second filled sheet for {}; keep only one", twin_of);
      result.previews.push_back(std::move(preview));
      continue;
    }

    if (subject) {
      auto parsed = importer::Parse(prepared.csv, settings->ClassScoreMax, settings->ExamScoreMax);
      if (!parsed) {
        preview.Status = "unreadable";
        preview.Error = parsed.error().message();
      } else {
        auto counts = scorePreview(*parsed, class_name, *subject, result.term.Key, *learners);
        if (!counts) return Fail(counts.error());
        preview.ParseErrors = std::move(counts->ParseErrors);
        preview.NewCount = counts->NewCount;
        preview.ConflictCount = counts->ConflictCount;
        preview.ConflictStudentIDs = std::move(counts->ConflictStudentIDs);
        preview.Rows = std::move(counts->Rows);
        preview.Warnings = std::move(counts->Warnings);
        // Collected before the rows are moved away below, for the attendance check after the loop.
        for (const auto& row : parsed->rows) score_ids.push_back(row.StudentID);
        // Each entry here goes with one preview of status "scores", in the same order.
        // CommitClassWorkbook pairs the store's outcomes with the previews by that order.
        result.scores.push_back({*subject, std::move(*parsed)});
      }
    } else {
      auto parsed = importer::ParseAttendance(prepared.csv);
      if (!parsed) {
        preview.Status = "unreadable";
        preview.Error = parsed.error().message();
      } else {
        result.attendance = std::move(*parsed);
        // The preview is pushed below, so the present size is the index it will get. An index
        // stays valid when the vector grows, where a pointer might not.
        attendance_at = result.previews.size();
      }
    }
    result.previews.push_back(std::move(preview));
  }

  // Attendance may name learners the same workbook's score sheets bring in.
  if (result.attendance) {
    // Done after the loop because the attendance sheet may stand before the score sheets whose
    // learners it names.
    auto counts = attendancePreview(*result.attendance, score_ids);
    if (!counts) return Fail(counts.error());
    WorkbookSheetPreview& preview = result.previews[*attendance_at];
    // Attendance has no count of conflicts, so its valid rows are shown as new.
    preview.NewCount = counts->ValidCount;
    preview.ParseErrors = std::move(counts->ParseErrors);
  }
  return result;
}

// Adds up the sheets and decides whether the workbook can be committed: no sheet may have errors,
// and at least one must have rows to store.
WorkbookPreview App::ClassWorkbook::Preview() const {
  WorkbookPreview preview{previews, 0, false};
  bool something = false, failing = false;
  for (const auto& sheet : previews) {
    preview.ConflictCount += sheet.ConflictCount;
    if (sheet.Status == "unreadable" || sheet.ParseErrors) failing = true;
    // Conflicting rows count as well, so a sheet with 0 new rows and 5 conflicts still makes the
    // workbook committable.
    if ((sheet.Status == "scores" || sheet.Status == "attendance") &&
        sheet.NewCount + sheet.ConflictCount > 0) {
      something = true;
    }
  }
  preview.Committable = something && !failing;
  return preview;
}

Result<WorkbookPreview> App::PreviewClassWorkbook(std::string workbook_base64, std::string class_name) {
  auto book = readClassWorkbook(workbook_base64, class_name);
  if (!book) return Fail(book.error());
  return book->Preview();
}

Result<WorkbookOutcome> App::CommitClassWorkbook(std::string workbook_base64, std::string class_name,
                                                 std::string imported_by, bool overwrite) {
  auto book = readClassWorkbook(workbook_base64, class_name);
  if (!book) return Fail(book.error());
  std::vector<std::string> failing;
  // The same test as in Preview, made first so the message can name the sheets. When the
  // Committable check below fails, the one cause left is that no sheet has rows to store.
  for (const auto& sheet : book->previews) {
    if (sheet.Status == "unreadable" || sheet.ParseErrors) failing.push_back(sheet.Sheet);
  }
  if (!failing.empty()) {
    std::string names;
    for (const auto& n : failing) names += (names.empty() ? "" : ", ") + n;
    return Fail(fmt::format("{} sheet(s) still have rows to fix ({}); fix them before importing",
                            failing.size(), names));
  }
  if (!book->Preview().Committable)
    return Fail("no sheet of this workbook has marks filled in; nothing to import");

  // One time for the whole workbook, so the records of all its subjects carry the same stamp.
  const Timestamp committed_at = Now();
  std::vector<store::StudentIdentity> learners;
  std::vector<std::vector<models::ScoreRecord>> sheets;
  for (const auto& [subject, sheet] : book->scores) {
    // emplace_back adds an empty vector and returns a reference to it, which SheetRecords fills.
    // Each subject thus has its own records, while learners collects those of all subjects.
    SheetRecords(sheet, class_name, subject, book->term.Key, imported_by, committed_at, learners,
                 sheets.emplace_back());
  }
  std::vector<models::AttendanceRecord> attendance;
  if (book->attendance) {
    for (const auto& row : book->attendance->rows) {
      attendance.push_back({row.StudentID, row.DaysPresent, row.TotalSchoolDays});
    }
  }
  // Every sheet in one transaction: a failure stores none of them.
  auto outcomes =
      db_->CommitSheets(learners, sheets, attendance, book->term.Key, overwrite, store::kSourceWorkbook);
  if (!outcomes) return Fail(outcomes.error());

  WorkbookOutcome outcome;
  // i moves only on "scores" sheets: with previews of scores, not filled in, scores, the first
  // takes outcome 0 and the third outcome 1. This relies on the store returning one outcome for
  // each entry of sheets, in order.
  std::size_t i = 0;
  for (const auto& sheet : book->previews) {
    if (sheet.Status != "scores") continue;
    outcome.Sheets.push_back({sheet.Sheet, sheet.Subject, (*outcomes)[i].Inserted, (*outcomes)[i].Skipped});
    ++i;
  }
  // The number of attendance rows sent to the store, not a count it returned. It is 0 when the
  // workbook has no filled attendance sheet.
  outcome.AttendanceSaved = static_cast<std::int64_t>(attendance.size());
  return outcome;
}

}  // namespace ruro::app
