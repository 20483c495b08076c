#include "analysis/analysis.hpp"

#include <future>
#include <iterator>
#include <map>
#include <unordered_set>

#include "app/app.hpp"
#include "summary/summary.hpp"

namespace ruro::app {
namespace {

using ClassSummaries = std::map<std::string, std::vector<models::StudentSummary>>;

// A term's scores, all classes at once, with the learners' term records when asked.
struct TermScores {
  std::vector<models::ScoreRecord> records;  // by class
  summary::MetaByID meta;
};

Result<TermScores> readTerm(store::DB& db, const std::string& term_key, bool with_meta) {
  auto records = db.ListScoresForTerm(term_key);
  if (!records) return Fail(records.error());
  TermScores scores{std::move(*records), {}};
  if (with_meta) {
    std::vector<std::string> ids;
    std::unordered_set<std::string_view> seen;
    for (const auto& r : scores.records) {
      if (seen.insert(r.StudentID).second) ids.push_back(r.StudentID);
    }
    auto meta = db.GetStudentTermMetaByIDs(ids, term_key);
    if (!meta) return Fail(meta.error());
    scores.meta.swap(*meta);  // a move here sets off a false free-nonheap-object warning of g++ 12 at -O1
  }
  return scores;
}

// Every class's summaries in the term, by class name, computed as the cards compute
// them. The learners' names and details are left out: no figure here needs them.
ClassSummaries buildTerm(const models::Settings& settings, const std::string& term_key,
                         const TermScores& scores) {
  ClassSummaries out;
  const std::span<const models::ScoreRecord> all(scores.records);
  for (std::size_t begin = 0, end = 0; begin < all.size(); begin = end) {
    const std::string& class_name = all[begin].Class;
    while (end < all.size() && all[end].Class == class_name) ++end;
    const models::LevelSubjects level = settings.SubjectsForLevel(ClassRecord(settings, class_name).Level);
    models::Settings working = settings;
    working.Subjects = level.Subjects;
    working.CoreSubjects = level.CoreSubjects;
    out.emplace(class_name,
                summary::Build(term_key, all.subspan(begin, end - begin), {}, scores.meta, working));
  }
  return out;
}

// Every learner's summary of every class, in one list.
std::vector<models::StudentSummary> allLearners(ClassSummaries&& classes) {
  std::vector<models::StudentSummary> all;
  for (auto& [name, summaries] : classes) std::ranges::move(summaries, std::back_inserter(all));
  return all;
}

// The school overview's class lines: the settings' classes in their order, then the
// other classes with marks, by name.
std::vector<analysis::ClassFigures> classLines(const models::Settings& settings,
                                               const ClassSummaries& classes) {
  std::vector<analysis::ClassFigures> lines;
  std::unordered_set<std::string_view> listed;
  const auto add = [&](const std::string& name) {
    if (!listed.insert(name).second) return;
    const auto it = classes.find(name);
    lines.push_back(analysis::SummariseClass(
        settings, ClassRecord(settings, name),
        it == classes.end() ? std::span<const models::StudentSummary>() : it->second));
  };
  for (const auto& c : settings.Classes) add(c.Name);
  for (const auto& [name, summaries] : classes) add(name);
  return lines;
}

}  // namespace

Result<analysis::ClassAnalysis> App::GetClassAnalysis(std::string class_name) {
  if (class_name.empty()) return Fail("choose a class first");
  auto results = classSummaryWithHistory(class_name);
  if (!results) return Fail(results.error());
  return analysis::AnalyseClass(results->settings, ClassRecord(results->settings, class_name), results->term,
                                results->previous_term, results->summaries, results->previous);
}

Result<analysis::SchoolAnalysis> App::GetSchoolAnalysis() {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto settings = db_->GetSettings();
  if (!settings) return Fail(settings.error());
  auto terms = db_->ListTerms();
  if (!terms) return Fail(terms.error());

  std::vector<analysis::ClassFigures> classes = classLines(*settings, {});
  std::vector<models::StudentSummary> learners;  // this term's, every class
  std::vector<analysis::TermAverage> averages;
  const auto finish = [&](const models::Term& t, ClassSummaries&& summaries) {
    if (t.Key == term->Key) classes = classLines(*settings, summaries);
    std::vector<models::StudentSummary> all = allLearners(std::move(summaries));
    if (!all.empty()) averages.push_back(analysis::SummariseTerm(t, all));
    if (t.Key == term->Key) learners = std::move(all);
  };
  // Each term's summaries are built on a second thread while the next term's scores
  // are read: the two take about as long as each other.
  std::future<ClassSummaries> building;
  const models::Term* building_term = nullptr;
  for (const auto& t : *terms) {
    auto scores = readTerm(*db_, t.Key, t.Key == term->Key);
    if (!scores) return Fail(scores.error());
    if (building.valid()) finish(*building_term, building.get());
    building =
        std::async(std::launch::async, [&settings = *settings, key = t.Key, scores = std::move(*scores)] {
          return buildTerm(settings, key, scores);
        });
    building_term = &t;
  }
  if (building.valid()) finish(*building_term, building.get());
  return analysis::SummariseSchool(*term, learners, std::move(classes), std::move(averages));
}

}  // namespace ruro::app
