/*
 * Loads and stores the settings object, which is spread over one settings row and the tables
 * score_bands, stanine_bands, subjects and classes. GetSettings reads the row and then each list
 * through a load helper, or saves and returns the defaults when there is no row. SaveSettings
 * hands over to saveSettings, which replaces the row and the lists in one transaction. The two
 * public entry points take mu_; the lowercase helpers do not, so their caller must hold it. List
 * order survives the round trip through sort_order, written as the list index.
 */
#include <fmt/core.h>

#include <algorithm>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;
using detail::Transaction;

// Only the row with id 1 decides whether settings exist; the lists are not consulted. A failure in
// any part fails the whole call, so the caller does not receive settings with one list missing.
Result<models::Settings> DB::GetSettings() {
  std::lock_guard lock(mu_);
  models::Settings s;
  bool stored = false;
  {
    auto rows =
        Rows::Query(conn_,
                    "SELECT school_name, motto, address, phone, ges_line, logo_path, headteacher_name, "
                    "headteacher_signature_path, stamp_path, class_score_max, exam_score_max, "
                    "active_system, promotion_min_average FROM settings WHERE id = 1");
    if (!rows) return Wrap("load settings row", rows.error());
    // Fills the scalar fields by their position in the select list; the lists in s are added by
    // the load helpers below. No row is not an error here: it gives nullopt, which leads to the
    // seeding.
    auto row = rows->ReadFirst<models::Settings>([](const Statement& row, models::Settings& s) {
      auto& sc = s.School;
      return row.Scan(sc.Name, sc.Motto, sc.Address, sc.Phone, sc.GESLine, sc.LogoPath, sc.HeadteacherName,
                      sc.HeadteacherSignaturePath, sc.StampPath, s.ClassScoreMax, s.ExamScoreMax,
                      s.ActiveSystem, s.PromotionMinAverage);
    });
    if (!row) return Wrap("load settings row", row.error());
    stored = row->has_value();
    if (stored) s = std::move(**row);
  }
  // Seeded only after the cursor above is closed.
  if (!stored) {
    models::Settings defaults = models::DefaultSettings();
    // SaveSettings would lock mu_ a second time on this thread, which a plain mutex does not
    // allow, so the variant without a lock is called.
    if (auto r = saveSettings(defaults); !r) return Wrap("seed default settings", r.error());
    return defaults;
  }
  // The two kinds share the score_bands table. The kind texts must match those that saveSettings
  // writes, since a kind without rows loads as an empty list and not as an error.
  auto fixed = loadScoreBands("fixed");
  if (!fixed) return Fail(fixed.error());
  s.FixedBands = std::move(*fixed);
  auto nacca = loadScoreBands("nacca");
  if (!nacca) return Fail(nacca.error());
  s.NaCCABands = std::move(*nacca);
  auto stanine = loadStanineBands();
  if (!stanine) return Fail(stanine.error());
  s.StanineBands = std::move(*stanine);
  auto subjects = loadLevelSubjects();
  if (!subjects) return Fail(subjects.error());
  s.LevelSubjects = std::move(*subjects);
  auto classes = loadClasses();
  if (!classes) return Fail(classes.error());
  s.Classes = std::move(*classes);
  return s;
}

// The id settles equal sort_order values, so the order stays the same from one load to the next.
Result<std::vector<models::ScoreBand>> DB::loadScoreBands(std::string_view kind) {
  auto rows = Rows::Query(conn_,
                          "SELECT min_score, max_score, grade, remark FROM score_bands WHERE kind = ? "
                          "ORDER BY sort_order, id",
                          {kind});
  if (!rows) return Wrap(fmt::format("load {} bands", kind), rows.error());
  return rows->ReadAll<models::ScoreBand>(fmt::format("scan {} band", kind),
                                          [](const Statement& row, models::ScoreBand& b) {
                                            return row.Scan(b.MinScore, b.MaxScore, b.Grade, b.Remark);
                                          });
}

// Bands come back in the order they were saved and are not sorted by cum_percent, so whoever saves
// the list decides the order.
Result<std::vector<models::PercentileBand>> DB::loadStanineBands() {
  auto rows =
      Rows::Query(conn_, "SELECT cum_percent, grade, remark FROM stanine_bands ORDER BY sort_order, id");
  if (!rows) return Wrap("load stanine bands", rows.error());
  return rows->ReadAll<models::PercentileBand>("scan stanine band",
                                               [](const Statement& row, models::PercentileBand& b) {
                                                 return row.Scan(b.CumPercent, b.Grade, b.Remark);
                                               });
}

Result<std::vector<models::LevelSubjects>> DB::loadLevelSubjects() {
  auto rows = Rows::Query(conn_, "SELECT name, level, is_core FROM subjects ORDER BY level, sort_order");
  if (!rows) return Wrap("load subjects", rows.error());
  std::vector<models::LevelSubjects> lists;
  // Each known level gets its entry before any row is read, with both lists present but empty. A
  // level without subjects therefore still appears, and the pushes below have a list to go to. The
  // entries follow KnownLevels and not the level order of the query.
  for (const auto& level : models::KnownLevels()) {
    lists.push_back({level, std::vector<std::string>{}, std::vector<std::string>{}});
  }
  auto done = rows->ForEach("scan subject", [&](const Statement& row) -> Result<void> {
    std::string name, level;
    bool core = false;
    if (auto r = row.Scan(name, level, core); !r) return r;
    auto entry = std::ranges::find(lists, level, &models::LevelSubjects::Level);
    if (entry == lists.end()) return {};  // a level no longer in use
    // The copy for the core list comes first because the next line moves name away. A core subject
    // ends up in both lists, another one only in Subjects.
    if (core) entry->CoreSubjects->push_back(name);
    entry->Subjects->push_back(std::move(name));
    return {};
  });
  if (!done) return Fail(done.error());
  return lists;
}

// The text columns are read as strings, which refuse NULL, so a class row with a NULL teacher name
// fails the load.
Result<std::vector<models::ClassInfo>> DB::loadClasses() {
  auto rows = Rows::Query(conn_,
                          "SELECT name, level, class_teacher_name, class_teacher_signature_path FROM classes "
                          "ORDER BY sort_order");
  if (!rows) return Wrap("load classes", rows.error());
  return rows->ReadAll<models::ClassInfo>("scan class", [](const Statement& row, models::ClassInfo& c) {
    return row.Scan(c.Name, c.Level, c.ClassTeacherName, c.ClassTeacherSignaturePath);
  });
}

// Kept apart from saveSettings so that GetSettings can seed the defaults under the lock it already
// holds.
Result<void> DB::SaveSettings(const models::Settings& settings) {
  std::lock_guard lock(mu_);
  return saveSettings(settings);
}

// Needs mu_ held and no transaction open, since SQLite refuses a BEGIN inside another. An early
// return destroys tx and rolls back: if the last class cannot be inserted, the bands deleted
// before it come back too.
Result<void> DB::saveSettings(const models::Settings& s) {
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin settings transaction", tx.error());
  {
    // The constant id keeps the table at one row: the first save inserts it, later ones conflict
    // on the id and update it. The thirteen values bound below follow the column list after id.
    auto upsert = Statement::Prepare(
        conn_,
        "INSERT INTO settings (id, school_name, motto, address, phone, ges_line, logo_path, "
        "headteacher_name, "
        "headteacher_signature_path, stamp_path, class_score_max, exam_score_max, active_system, "
        "promotion_min_average) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET school_name = excluded.school_name, motto = excluded.motto, "
        "address = excluded.address, phone = excluded.phone, ges_line = excluded.ges_line, "
        "logo_path = excluded.logo_path, headteacher_name = excluded.headteacher_name, "
        "headteacher_signature_path = excluded.headteacher_signature_path, stamp_path = excluded.stamp_path, "
        "class_score_max = excluded.class_score_max, exam_score_max = excluded.exam_score_max, "
        "active_system = excluded.active_system, promotion_min_average = excluded.promotion_min_average");
    if (!upsert) return Wrap("save settings row", upsert.error());
    const auto& sc = s.School;
    if (auto r = upsert->Exec({sc.Name, sc.Motto, sc.Address, sc.Phone, sc.GESLine, sc.LogoPath,
                               sc.HeadteacherName, sc.HeadteacherSignaturePath, sc.StampPath, s.ClassScoreMax,
                               s.ExamScoreMax, s.ActiveSystem, s.PromotionMinAverage});
        !r) {
      return Wrap("save settings row", r.error());
    }
  }
  // Each helper works on the connection of tx, so its deletes and inserts become permanent only
  // with the commit at the end.
  if (auto r = replaceScoreBands(*tx, "fixed", s.FixedBands); !r) return r;
  if (auto r = replaceScoreBands(*tx, "nacca", s.NaCCABands); !r) return r;
  if (auto r = replaceStanineBands(*tx, s.StanineBands); !r) return r;
  if (auto r = replaceLevelSubjects(*tx, s.LevelSubjects); !r) return r;
  if (auto r = replaceClasses(*tx, s.Classes); !r) return r;
  return tx->Commit();
}

// Deletes and reinserts the bands of one kind and leaves the other kind's rows alone. An empty
// list leaves the kind without bands.
Result<void> DB::replaceScoreBands(Transaction& tx, std::string_view kind,
                                   const std::vector<models::ScoreBand>& bands) {
  auto clear = Statement::Prepare(tx.conn(), "DELETE FROM score_bands WHERE kind = ?");
  Result<void> cleared = detail::Exec(clear, {kind});
  if (!cleared) return Wrap(fmt::format("clear {} bands", kind), cleared.error());
  // Prepared once and run for each band. A failed prepare is reported by detail::Exec at band 0.
  auto insert = Statement::Prepare(tx.conn(),
                                   "INSERT INTO score_bands (kind, min_score, max_score, grade, remark, "
                                   "sort_order) VALUES (?, ?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const auto& b = bands[i];
    // The index becomes the sort_order that loadScoreBands sorts by. The cast is needed because a
    // std::size_t fits no alternative of Value without narrowing.
    Result<void> r = detail::Exec(insert, {kind, b.MinScore, b.MaxScore, b.Grade, b.Remark, std::int64_t(i)});
    if (!r) return Wrap(fmt::format("insert {} band {}", kind, i), r.error());
  }
  return {};
}

// This table holds a single list, so it is cleared whole, with no kind to filter by.
Result<void> DB::replaceStanineBands(Transaction& tx, const std::vector<models::PercentileBand>& bands) {
  if (auto r = detail::ExecScript(tx.conn(), "DELETE FROM stanine_bands"); !r) {
    return Wrap("clear stanine bands", r.error());
  }
  auto insert = Statement::Prepare(
      tx.conn(), "INSERT INTO stanine_bands (cum_percent, grade, remark, sort_order) VALUES (?, ?, ?, ?)");
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const auto& b = bands[i];
    Result<void> r = detail::Exec(insert, {b.CumPercent, b.Grade, b.Remark, std::int64_t(i)});
    if (!r) return Wrap(fmt::format("insert stanine band {}", i), r.error());
  }
  return {};
}

// Clears the subjects of all levels, including levels that are not in lists; a caller must pass
// each level it wants to keep.
Result<void> DB::replaceLevelSubjects(Transaction& tx, const std::vector<models::LevelSubjects>& lists) {
  if (auto r = detail::ExecScript(tx.conn(), "DELETE FROM subjects"); !r) {
    return Wrap("clear subjects", r.error());
  }
  auto insert = Statement::Prepare(
      tx.conn(), "INSERT INTO subjects (name, level, is_core, sort_order) VALUES (?, ?, ?, ?)");
  for (const auto& list : lists) {
    // An absent list adds nothing, and the level's former rows are already deleted. On the next
    // load a known level comes back with an empty list, not an absent one.
    if (!list.Subjects) continue;
    for (std::size_t i = 0; i < list.Subjects->size(); ++i) {
      const std::string& name = (*list.Subjects)[i];
      // The names must match exactly, and without CoreSubjects no subject is core. Only Subjects
      // is walked, so a name found in CoreSubjects alone is not stored.
      const bool core =
          list.CoreSubjects && std::ranges::find(*list.CoreSubjects, name) != list.CoreSubjects->end();
      // sort_order starts again at 0 in each level, so it means something only together with the
      // level. Subjects A, B with B as core are stored as A with is_core 0 and sort_order 0, and B
      // with 1 and 1.
      Result<void> r = detail::Exec(insert, {name, list.Level, std::int64_t{core}, std::int64_t(i)});
      if (!r) return Wrap(fmt::format("insert subject {} ({})", Quote(name), list.Level), r.error());
    }
  }
  return {};
}

Result<void> DB::replaceClasses(Transaction& tx, const std::vector<models::ClassInfo>& classes) {
  if (auto r = detail::ExecScript(tx.conn(), "DELETE FROM classes"); !r) {
    return Wrap("clear classes", r.error());
  }
  auto insert = Statement::Prepare(tx.conn(),
                                   "INSERT INTO classes (name, level, class_teacher_name, "
                                   "class_teacher_signature_path, sort_order) VALUES (?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const auto& c = classes[i];
    // An empty level is stored as JHS and so loads back as JHS. Both branches are views, so no
    // temporary string is made that the bound value could outlive.
    const std::string_view level = c.Level.empty() ? std::string_view("JHS") : std::string_view(c.Level);
    Result<void> r = detail::Exec(
        insert, {c.Name, level, c.ClassTeacherName, c.ClassTeacherSignaturePath, std::int64_t(i)});
    if (!r) return Wrap(fmt::format("insert class {}", Quote(c.Name)), r.error());
  }
  return {};
}

}  // namespace ruro::store
