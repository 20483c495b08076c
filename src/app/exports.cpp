/*
 * Draws report cards, orders of merit and analyses and saves them where the user chooses. The
 * class and school exports check that there are scores before they open a dialog, so nobody picks
 * a path for an empty document. PDF exports render everything in memory first and hand the bytes
 * to saveDocument; ZIP exports ask for the path first, then draw entries while WriteZip stores
 * them. A cancelled dialog gives an empty path, not an error.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include "app/app.hpp"
#include "app/images.hpp"
#include "archive/zip_writer.hpp"
#include "base/gofmt.hpp"
#include "base/pending_file.hpp"
#include "pdf/analysis.hpp"
#include "pdf/document.hpp"
#include "pdf/join.hpp"
#include "pdf/orderofmerit.hpp"
#include "pdf/reportcard.hpp"
#include "pdf/school_analysis.hpp"
#include "platform/files.hpp"
#include "summary/remarks.hpp"

namespace ruro::app {

namespace {

const FileFilter kPdfFilter{"PDF Files (*.pdf)", "*.pdf"};
const FileFilter kZipFilter{"Zip Archive (*.zip)", "*.zip"};

// A learner's card, its pictures drawn from their card-sized copies.
pdf::ReportCardInput CardInput(const models::Settings& settings, const models::Term& term,
                               const models::ClassInfo& class_record, const models::StudentSummary& summary) {
  // The values fill ReportCardInput by position, so their order must follow its fields. The
  // remarks and promotion status are worked out here from the summary.
  return WithCardCopies({settings, term, class_record, summary, summary::SuggestClassTeacherRemark(summary),
                         summary::SuggestHeadteacherRemark(summary),
                         summary::SuggestPromotionStatus(summary, term.Label, settings.PromotionMinAverage)});
}

// The whole-class PDF's name, also its entry in the all-classes archive.
std::string ClassPdfName(const std::string& class_name, const models::Term& t) {
  return sanitizeFilename(fmt::format("{} Report Cards - {} {}.pdf", class_name, t.AcademicYear, t.Label));
}

// Every learner's card of the class, one after another, in one PDF: the class is
// drawn in parts on every core at once, and the parts' pages joined. Each part embeds
// its own copy of the school's pictures, so a part holds at least a few cards.
Result<std::string> RenderClassCards(const App::ClassResults& results, const std::string& class_name) {
  constexpr std::size_t kMinCardsPerPart = 4;
  const models::ClassInfo class_record = ClassRecord(results.settings, class_name);
  const std::size_t count = results.summaries.size();
  // Whole division caps the parts: 30 learners on 8 cores give min(8, 30 / 4 = 7) = 7 parts. Three
  // learners give 0, which the outer max raises to 1; it does the same when hardware_concurrency()
  // returns 0 for an unknown core count.
  const std::size_t parts = std::max<std::size_t>(
      1, std::min<std::size_t>(std::thread::hardware_concurrency(), count / kMinCardsPerPart));
  // Draws the learners from first up to but not including last. It runs on several threads at
  // once, so it may only read what it captures by reference.
  const auto draw = [&](std::size_t first, std::size_t last) {
    std::vector<pdf::ReportCardInput> inputs;
    inputs.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
      inputs.push_back(CardInput(results.settings, results.term, class_record, results.summaries[i]));
    }
    return pdf::RenderReportCards(inputs);
  };
  // A single part needs neither another thread nor joining.
  if (parts == 1) return draw(0, count);
  std::vector<std::future<Result<std::string>>> drawing;
  for (std::size_t p = 0; p < parts; ++p) {
    // Scaling the bounds covers each learner exactly once and keeps part sizes within one of each
    // other: 30 learners in 7 parts split at 0, 4, 8, 12, 17, 21, 25 and 30.
    drawing.push_back(std::async(std::launch::async, draw, count * p / parts, count * (p + 1) / parts));
  }
  std::vector<std::string> pdfs;
  for (auto& part : drawing) {
    // Results are taken in the order the parts were started, not the order they finish, which
    // keeps the learners' order in the joined PDF. On an early return the remaining futures wait
    // for their threads when destroyed, so the captured references stay valid.
    auto bytes = part.get();
    if (!bytes) return Fail(bytes.error());
    pdfs.push_back(std::move(*bytes));
  }
  return pdf::JoinPdfs(pdfs);
}

Error NoClassScores(const std::string& class_name, const models::Term& term) {
  return Error(fmt::format("no scores recorded for {} in {} yet", class_name, term.Key));
}

Error NoSchoolScores(const models::Term& term) {
  return Error(fmt::format("no scores recorded for any class in {} yet", term.Key));
}

// One finished file of an archive, held whole in memory until WriteZip has stored it.
struct ZipEntry {
  std::string name;
  std::string bytes;
};

// Writes count entries into a new ZIP at path, replacing it only when whole. make(i)
// gives the i-th entry; up to `ahead` are made on other threads while the archive
// takes the finished ones in order, so memory holds only those few.
Result<void> WriteZip(const std::string& path, std::size_t count, std::size_t ahead,
                      const std::function<Result<ZipEntry>(std::size_t)>& make) {
  auto zip = archive::ZipWriter::Create(path);
  if (!zip) return Wrap("create zip file", zip.error());
  std::deque<std::future<Result<ZipEntry>>> making;
  std::size_t next = 0;
  // next++ is evaluated on the calling thread before the new one starts, so the counter needs no
  // lock. Calls of make can overlap, so it must not change shared data. ahead must be at least 1,
  // or nothing would start and an empty archive would be committed.
  const auto start_next = [&] { making.push_back(std::async(std::launch::async, make, next++)); };
  while (next < count && next < ahead) start_next();
  while (!making.empty()) {
    // Waits for the oldest entry even if later ones are ready, so the archive follows index order.
    // With 5 entries and ahead 2, entries 0 and 1 start together, taking 0 starts 2, and taking 1
    // starts 3.
    auto entry = making.front().get();
    making.pop_front();
    // The replacement starts before this entry is written, so drawing goes on during the write
    // even when ahead is 1.
    if (next < count) start_next();
    // Leaving early skips Commit, and destroying the queue waits for entries still being made,
    // which may refer to the caller's locals.
    if (!entry) return Fail(entry.error());
    if (auto added = zip->BeginEntry(entry->name); !added) {
      return Wrap(fmt::format("add {} to zip", entry->name), added.error());
    }
    auto written = zip->Write(entry->bytes);
    // The entry is closed only after a successful write, so one check below covers both steps.
    if (written) written = zip->EndEntry();
    if (!written) return Wrap(fmt::format("write {}", entry->name), written.error());
  }
  if (auto done = zip->Commit(); !done) return Wrap("finalize zip", done.error());
  return {};
}

}  // namespace

// Returns the path written, or "" when the user cancels. failure_phrase prefixes write errors
// only; an error from the dialog is passed on as it is.
Result<std::string> App::saveDocument(const SaveFileRequest& request, std::string_view bytes,
                                      std::string_view failure_phrase) {
  auto path = dialogs_.SaveFile(request);
  if (!path) return Fail(path.error());
  if (path->empty()) return std::string();
  if (auto written = WriteFileAtomically(*path, bytes); !written) {
    return Wrap(failure_phrase, written.error());
  }
  return path;
}

Result<std::string> App::GenerateReportCardPDF(std::string student_id) {
  auto learner = learnerCard(student_id);
  if (!learner) return Fail(learner.error());
  // card refers into learner, which must live until the file name below is built.
  const ReportCardData& card = learner->card;
  auto bytes = pdf::RenderReportCard(WithCardCopies(
      {learner->settings, card.Term, card.Class, card.Summary, card.SuggestedClassTeacherRemark,
       card.SuggestedHeadteacherRemark, card.SuggestedPromotionStatus}));
  if (!bytes) return Fail(bytes.error());

  const models::Student& s = card.Summary.Student;
  const std::string name =
      sanitizeFilename(fmt::format("{}_{}_{}_{}.pdf", s.ID, s.Name, card.Term.AcademicYear, card.Term.Label));
  return saveDocument({"Save Report Card", name, {kPdfFilter}}, *bytes, "save report card");
}

Result<std::string> App::GenerateClassReportCardsPDF(std::string class_name) {
  auto results = classSummaryWithHistory(class_name);
  if (!results) return Fail(results.error());
  if (results->summaries.empty()) return Fail(NoClassScores(class_name, results->term));
  // Rendering comes before the dialog, so a drawing failure is reported without asking for a path.
  auto bytes = RenderClassCards(*results, class_name);
  if (!bytes) return Fail(bytes.error());

  const std::string name = ClassPdfName(class_name, results->term);
  return saveDocument({"Save Class Report Cards", name, {kPdfFilter}}, *bytes, "save report cards");
}

Result<std::string> App::GenerateClassReportCardsZip(std::string class_name) {
  auto results = classSummaryWithHistory(class_name);
  if (!results) return Fail(results.error());
  if (results->summaries.empty()) return Fail(NoClassScores(class_name, results->term));
  const models::ClassInfo class_record = ClassRecord(results->settings, class_name);

  const models::Term& t = results->term;
  const std::string name =
      sanitizeFilename(fmt::format("{} Report Cards - {} {}.zip", class_name, t.AcademicYear, t.Label));
  // The path is needed before any card is drawn, since cards go into the archive as they are
  // finished. A card that fails to draw therefore shows up only after the user has chosen.
  auto path = dialogs_.SaveFile({"Save Report Cards", name, {kZipFilter}});
  if (!path) return Fail(path.error());
  if (path->empty()) return std::string();

  // Cards are drawn a few ahead on the other cores.
  const auto& summaries = results->summaries;
  // Runs on WriteZip's threads with references to this method's locals; that works because
  // WriteZip does not return while a card is still being drawn.
  const auto card = [&](std::size_t i) -> Result<ZipEntry> {
    const models::Student& s = summaries[i].Student;
    auto bytes = pdf::RenderReportCard(CardInput(results->settings, t, class_record, summaries[i]));
    if (!bytes) return Wrap(fmt::format("render report card for {}", s.Name), bytes.error());
    // The ID in front keeps learners of the same name in separate entries.
    std::string entry = sanitizeFilename(fmt::format("{}_{}.pdf", s.ID, s.Name));
    std::replace(entry.begin(), entry.end(), ' ', '_');
    return ZipEntry{std::move(entry), std::move(*bytes)};
  };
  // At least two cards are in progress even on one core or when the core count is reported as 0; 8
  // cores give 8.
  const std::size_t ahead = std::max(2u, std::thread::hardware_concurrency());
  if (auto written = WriteZip(*path, summaries.size(), ahead, card); !written) return Fail(written.error());
  return path;
}

// Loads the results of every class before asking for a path, and holds them until the archive is
// done. One class that fails to load stops the whole export.
Result<std::string> App::GenerateAllClassesZip() {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = GetSettings();
  if (!settings) return Fail(settings.error());
  std::vector<std::pair<std::string, ClassResults>> classes;
  for (const auto& c : settings->Classes) {
    auto results = classSummaryWithHistory(c.Name);
    if (!results) return Fail(results.error());
    // A class without scores is left out; the export fails only when no class is left.
    if (!results->summaries.empty()) classes.emplace_back(c.Name, std::move(*results));
  }
  if (classes.empty()) {
    return Fail(NoSchoolScores(*term));
  }

  const std::string name =
      sanitizeFilename(fmt::format("All Classes - {} {}.zip", term->AcademicYear, term->Label));
  auto path = dialogs_.SaveFile({"Save All Classes", name, {kZipFilter}});
  if (!path) return Fail(path.error());
  if (path->empty()) return std::string();

  // The next class is drawn while the archive takes the one before; each class is
  // itself drawn on every core.
  const auto class_pdf = [&](std::size_t i) -> Result<ZipEntry> {
    const auto& [class_name, results] = classes[i];
    auto bytes = RenderClassCards(results, class_name);
    if (!bytes) return Wrap(class_name, bytes.error());
    return ZipEntry{ClassPdfName(class_name, results.term), std::move(*bytes)};
  };
  // With ahead at 1, class 0 is drawn alone, then class 1 is drawn while class 0 is written, so at
  // most two finished class PDFs are in memory.
  if (auto written = WriteZip(*path, classes.size(), 1, class_pdf); !written) return Fail(written.error());
  return path;
}

Result<std::string> App::GenerateOrderOfMeritPDF(std::string class_name) {
  auto results = classSummaryWithHistory(class_name);
  if (!results) return Fail(results.error());
  if (results->summaries.empty()) return Fail(NoClassScores(class_name, results->term));
  const models::ClassInfo class_record = ClassRecord(results->settings, class_name);
  const auto level = results->settings.SubjectsForLevel(class_record.Level);
  // A level with no subject list gives an empty one instead of failing the export.
  const std::vector<std::string> subjects = level.Subjects.value_or(std::vector<std::string>{});

  auto bytes = pdf::RenderOrderOfMerit(results->settings.School, results->term, class_name, subjects,
                                       results->summaries);
  if (!bytes) return Fail(bytes.error());

  const models::Term& t = results->term;
  const std::string name =
      sanitizeFilename(fmt::format("Order of Merit - {} - {} {}.pdf", class_name, t.AcademicYear, t.Label));
  return saveDocument({"Save Order of Merit", name, {kPdfFilter}}, *bytes, "save order of merit");
}

Result<std::string> App::GenerateClassAnalysisPDF(std::string class_name) {
  auto analysis = GetClassAnalysis(class_name);
  if (!analysis) return Fail(analysis.error());
  // The term comes from the analysis itself, so the message and the file name match the figures
  // shown.
  if (analysis->Learners == 0) return Fail(NoClassScores(class_name, analysis->Term));
  auto settings = GetSettings();
  if (!settings) return Fail(settings.error());

  auto bytes = pdf::RenderClassAnalysis(settings->School, *analysis);
  if (!bytes) return Fail(bytes.error());

  const models::Term& t = analysis->Term;
  const std::string name =
      sanitizeFilename(fmt::format("Analysis - {} - {} {}.pdf", class_name, t.AcademicYear, t.Label));
  return saveDocument({"Save Analysis", name, {kPdfFilter}}, *bytes, "save analysis");
}

// Follows the same steps as GenerateClassAnalysisPDF, but fails only when the whole school has no
// learners in the analysis. Settings are loaded just for the school's details.
Result<std::string> App::GenerateSchoolAnalysisPDF() {
  auto analysis = GetSchoolAnalysis();
  if (!analysis) return Fail(analysis.error());
  const models::Term& t = analysis->Term;
  if (analysis->Learners == 0) return Fail(NoSchoolScores(t));
  auto settings = GetSettings();
  if (!settings) return Fail(settings.error());

  auto bytes = pdf::RenderSchoolAnalysis(settings->School, *analysis);
  if (!bytes) return Fail(bytes.error());

  const std::string name =
      sanitizeFilename(fmt::format("Analysis - Whole school - {} {}.pdf", t.AcademicYear, t.Label));
  return saveDocument({"Save Analysis", name, {kPdfFilter}}, *bytes, "save analysis");
}

}  // namespace ruro::app
