/*
 * Adds and corrects learners, one at a time from the details form or a class at a time from a CSV
 * or Excel class list, and writes the template such a list is filled in on. Preview and commit
 * both build their plan through readClassList, which reads the database but changes nothing, so a
 * commit judges the file afresh against what is on file at that moment. A failed step ends the
 * call with its error, except that problems with single rows are gathered in the plan and shown
 * together.
 */
#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "base/gofmt.hpp"
#include "importer/importer.hpp"
#include "workbook/workbook.hpp"

namespace ruro::app {

namespace {

const FileFilter kXlsxFilter{"Excel Workbook (*.xlsx)", "*.xlsx"};
const FileFilter kCsvFilter{"CSV UTF-8 (*.csv)", "*.csv"};

// The comparison is exact, so a name differing only in case or spacing counts as unknown, and with
// no classes in Settings every name does.
bool KnownClass(const models::Settings& settings, const std::string& class_name) {
  return std::any_of(settings.Classes.begin(), settings.Classes.end(),
                     [&](const models::ClassInfo& c) { return c.Name == class_name; });
}

Result<void> CheckClass(const models::Settings& settings, const std::string& class_name) {
  if (KnownClass(settings, class_name)) return {};
  return Fail(fmt::format("There is no class {} in Settings; add the class there first.", Quote(class_name)));
}

// The learner's name, sex, age and house as the details form sends them, checked and
// trimmed; ID and class are the caller's.
Result<void> CheckDetails(models::Student& s) {
  // The trimmed text is written back through the reference, so it is what the caller goes on to
  // store. Trimming before the empty check also refuses a name made only of spaces.
  s.Name = importer::Trim(s.Name);
  s.HouseSection = importer::Trim(s.HouseSection);
  if (s.Name.empty()) return Fail("Enter the learner's name.");
  if (s.Sex != "" && s.Sex != "F" && s.Sex != "M") return Fail("Sex must be F, M or left blank.");
  // 0 stands for an age left blank, so it passes although it may lie outside the range; both
  // limits are themselves allowed.
  if (s.Age != 0 && (s.Age < importer::kMinAge || s.Age > importer::kMaxAge)) {
    return Fail(
        fmt::format("Age must be from {} to {} years, or left blank.", importer::kMinAge, importer::kMaxAge));
  }
  // Measured after the trim, so spaces around the text do not count against the limit.
  if (importer::CharacterCount(s.HouseSection) > importer::kMaxHouseLength) {
    return Fail(fmt::format("House/Section must be at most {} characters.", importer::kMaxHouseLength));
  }
  return {};
}

// Shared wording for an ID the store does not know; it is a plain string, which the caller wraps
// in Fail.
std::string NotOnFile(const std::string& id) {
  return fmt::format("No learner with ID {} is on file.", Quote(id));
}

}  // namespace

// The student is taken by value so that CheckDetails can trim it before it is stored. The class is
// not checked here, and the ID is used exactly as given.
Result<void> App::UpdateStudentDetails(models::Student student) {
  if (auto ok = CheckDetails(student); !ok) return Fail(ok.error());
  auto updated = db_->UpdateStudentDetails(student);
  if (!updated) return Fail(updated.error());
  // The store's answer has two levels: an error when the update could not be run, and false when
  // it ran but found no learner with this ID.
  if (!*updated) return Fail(NotOnFile(student.ID));
  return {};
}

Result<void> App::AddStudent(models::Student student) {
  student.ID = importer::Trim(student.ID);
  if (student.ID.empty()) return Fail("Enter the learner's ID.");
  if (auto ok = CheckDetails(student); !ok) return Fail(ok.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  if (auto ok = CheckClass(*settings, student.Class); !ok) return Fail(ok.error());
  // Looked up by ID alone, not within the class, so an ID in use in another class is refused too
  // and the message can name that class.
  auto stored = db_->GetStudent(student.ID);
  if (!stored) return Fail(stored.error());
  if (*stored) {
    return Fail(fmt::format("A learner with ID {} is already on file, in class {}.", Quote(student.ID),
                            (*stored)->Class));
  }
  // A new learner starts without a photo, whatever path the caller sent.
  student.PhotoPath.clear();
  // Goes through the same store call as a class list, as one learner added and none updated.
  return db_->SaveClassList({student}, {});
}

// ---- Class lists ----

Result<App::ClassListPlan> App::readClassList(const std::string& data, const std::string& format,
                                              const std::string& class_name) {
  // The class is checked before the file is decoded, so an unknown class is reported whatever the
  // file holds.
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  if (auto ok = CheckClass(*settings, class_name); !ok) return Fail(ok.error());

  std::string csv;
  if (format == "csv") {
    csv = data;
  } else if (format == "xlsx") {
    auto book = DecodeWorkbook(data);
    if (!book) return Fail(book.error());
    // A class list the program wrote belongs to the class it was made for.
    if (const auto index = workbook::ReadIndex(*book); index && index->class_name != class_name) {
      return Fail(fmt::format("this class list was made for {}, not {}; choose {} as the class",
                              index->class_name, class_name, index->class_name));
    }
    // The first visible sheet is taken as the class list; hidden sheets before it are passed over
    // and later ones are not read.
    const auto sheet = std::find_if(book->sheets.begin(), book->sheets.end(),
                                    [](const workbook::Sheet& s) { return !s.hidden; });
    if (sheet == book->sheets.end())
      return Fail("every sheet of this workbook is hidden; show the one with the class list and save it");
    // The sheet is turned into CSV text so that both formats go through the same parser and the
    // same row checks.
    csv = workbook::ToCsv(*sheet);
  } else {
    return Fail(fmt::format("no class list format {}", Quote(format)));
  }

  // A failure here means the list as a whole could not be read; rows refused one by one come back
  // in list->errors beside the accepted rows.
  auto list = importer::ParseClassList(csv);
  if (!list) return Fail(list.error());
  std::vector<std::string> ids;
  for (const auto& row : list->rows) ids.push_back(row.StudentID);
  // One lookup for all the IDs, whatever class the learners are in; an ID absent from the result
  // is a new learner.
  auto stored = db_->GetStudentsByIDs(ids);
  if (!stored) return Fail(stored.error());

  // Only the errors are moved out of the parsed list, so its rows can still be walked below.
  ClassListPlan plan{std::move(list->errors), {}, {}, {}};
  for (auto& row : list->rows) {
    const auto it = stored->find(row.StudentID);
    const ClassListPreviewRow read{
        row.StudentID,      row.StudentName, row.Sex.value_or(""), row.Age, row.HouseSection.value_or(""),
        it == stored->end()};
    if (it == stored->end()) {
      plan.rows.push_back(read);
      // For a new learner there is nothing on file to keep, so a blank cell is stored as an empty
      // string, or as age 0.
      plan.added.push_back({row.StudentID, row.StudentName, class_name, row.Sex.value_or(""),
                            row.Age.value_or(0), row.HouseSection.value_or(""), ""});
      continue;
    }
    // Starts from a copy of the stored learner, so whatever the list does not carry, such as the
    // photo path, goes back unchanged.
    models::Student learner = it->second;
    // Moving a learner is promotion's work, which keeps the year's records in step.
    if (learner.Class != class_name) {
      // The row is refused before it reaches plan.rows, so the preview lists it as an error and
      // not as an accepted row.
      plan.errors.push_back(
          {row.Row,
           fmt::format("learner {} is on file in class {}; move learners between classes with Promotion",
                       row.StudentID, learner.Class)});
      continue;
    }
    plan.rows.push_back(read);
    // A blank cell keeps what is on file.
    learner.Name = row.StudentName;
    if (row.Sex) learner.Sex = *row.Sex;
    if (row.Age) learner.Age = *row.Age;
    if (row.HouseSection) learner.HouseSection = *row.HouseSection;
    plan.updated.push_back(std::move(learner));
  }
  // Class errors were appended after the parser's, so they are put back in sheet order: parser
  // errors for rows 3 and 9 and a class error for row 5 come out as 3, 5, 9. The stable sort keeps
  // several errors of one row in the order they were found.
  std::stable_sort(plan.errors.begin(), plan.errors.end(),
                   [](const importer::RowError& a, const importer::RowError& b) { return a.Row < b.Row; });
  return plan;
}

Result<ClassListPreview> App::PreviewClassList(std::string data, std::string format, std::string class_name) {
  auto plan = readClassList(data, format, class_name);
  if (!plan) return Fail(plan.error());
  ClassListPreview preview;
  // ParseErrors stays null when no row failed; emplace makes the empty list that the messages are
  // then added to.
  if (!plan->errors.empty()) {
    preview.ParseErrors.emplace();
    for (const auto& e : plan->errors) preview.ParseErrors->push_back(e.Text());
  }
  // Each accepted row was put in either added or updated, so the two counts add up to the number
  // of preview rows.
  preview.NewCount = static_cast<std::int64_t>(plan->added.size());
  preview.UpdateCount = static_cast<std::int64_t>(plan->updated.size());
  preview.Rows = std::move(plan->rows);
  return preview;
}

Result<ClassListOutcome> App::CommitClassList(std::string data, std::string format, std::string class_name) {
  auto plan = readClassList(data, format, class_name);
  if (!plan) return Fail(plan.error());
  // Given the number of failed rows and the number of learners to write; a refusal returns before
  // the store is touched.
  if (auto usable = checkCommittable(plan->errors.size(), plan->added.size() + plan->updated.size()); !usable)
    return Fail(usable.error());
  if (auto saved = db_->SaveClassList(plan->added, plan->updated); !saved) return Fail(saved.error());
  return ClassListOutcome{static_cast<std::int64_t>(plan->added.size()),
                          static_cast<std::int64_t>(plan->updated.size())};
}

Result<std::string> App::DownloadClassListTemplate(std::string class_name, std::string format) {
  if (format != "xlsx" && format != "csv") return Fail(fmt::format("no template format {}", Quote(format)));
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  if (auto ok = CheckClass(*settings, class_name); !ok) return Fail(ok.error());
  auto learners = db_->ListStudentsByClass(class_name);
  if (!learners) return Fail(learners.error());

  workbook::TemplateSheet sheet{workbook::TemplateSheet::Kind::ClassList, "Class List", "", 0, 0, {}};
  for (const auto& l : *learners) {
    // Age 0 means none on file, so the cell is left empty instead of showing a 0.
    std::optional<double> age;
    if (l.Age != 0) age = static_cast<double>(l.Age);
    sheet.rows.push_back({l.ID, l.Name, age, std::nullopt, l.Sex, l.HouseSection});
  }
  // The name is built from the class and the format, so "Basic 4" and "csv" give "Basic 4 Class
  // List.csv", then cleaned for use as a file name.
  const std::string name = sanitizeFilename(fmt::format("{} Class List.{}", class_name, format));
  if (format == "csv") {
    return saveDocument({"Save Class List", name, {kCsvFilter}}, workbook::WriteCsv(sheet),
                        "save class list");
  }
  // The workbook is given the class name, and readClassList refuses a workbook whose index names a
  // class other than the one chosen. The CSV branch has already returned, so the sheet can be
  // moved.
  auto bytes = workbook::WriteXlsx({class_name, "", {std::move(sheet)}});
  if (!bytes) return Fail(bytes.error());
  return saveDocument({"Save Class List", name, {kXlsxFilter}}, *bytes, "save class list");
}

}  // namespace ruro::app
