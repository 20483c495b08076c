// Mending what a school gives wrong: learners merged or removed, marks edited in the
// page, terms corrected or deleted, each with its line in the change log, and the
// import history that shows those lines beside the committed sheets.
#include <fmt/core.h>

#include <tuple>
#include <unordered_map>

#include "base/gofmt.hpp"
#include "store/db.hpp"
#include "store/sqlite.hpp"

namespace ruro::store {

using detail::Rows;
using detail::Statement;
using detail::Transaction;

namespace {

// A learner's marks or term records keyed as MergeDecisions names them.
using MarkPlaces = std::unordered_map<std::string, std::string>;  // key → class

// Reads the whole set into memory, so the query is finished before MergeStudents starts changing
// the same table. It takes no lock itself: the caller already holds mu_.
Result<MarkPlaces> MarksOf(sqlite3* conn, const std::string& id) {
  auto rows =
      Rows::Query(conn, "SELECT subject, term_key, class FROM score_records WHERE student_id = ?", {id});
  if (!rows) return Wrap(fmt::format("list marks of {}", Quote(id)), rows.error());
  MarkPlaces marks;
  auto done = rows->ForEach("scan mark", [&](const Statement& row) -> Result<void> {
    std::string subject, term, class_name;
    if (auto r = row.Scan(subject, term, class_name); !r) return r;
    marks.emplace(MarkKey(subject, term), std::move(class_name));
    return {};
  });
  if (!done) return Fail(done.error());
  return marks;
}

// The counterpart of MarksOf for term records. A learner has at most one per term, so the term key
// alone identifies it.
Result<IDSet> RecordTermsOf(sqlite3* conn, const std::string& id) {
  auto rows = Rows::Query(conn, "SELECT term_key FROM student_term_meta WHERE student_id = ?", {id});
  if (!rows) return Wrap(fmt::format("list term records of {}", Quote(id)), rows.error());
  IDSet terms;
  auto done = rows->ForEach("scan term record", [&](const Statement& row) -> Result<void> {
    std::string term;
    if (auto r = row.Scan(term); !r) return r;
    terms.insert(std::move(term));
    return {};
  });
  if (!done) return Fail(done.error());
  return terms;
}

// The sql must yield a row even when nothing matches, as a bare COUNT(*) does, because the first
// row is scanned without testing that there is one.
Result<std::int64_t> CountOf(sqlite3* conn, std::string_view sql, const std::vector<detail::Value>& args) {
  auto rows = Rows::Query(conn, sql, args);
  if (!rows) return Fail(rows.error());
  std::int64_t n = 0;
  if (auto r = rows->row().Scan(n); !r) return Fail(r.error());
  return n;
}

}  // namespace

// MergeStudents takes the key apart at its last bar, so a subject may contain a bar but a term key
// must not. Subject "A|B" in term "T1" gives "A|B|T1", which splits back into "A|B" and "T1".
std::string MarkKey(std::string_view subject, std::string_view term_key) {
  return fmt::format("{}|{}", subject, term_key);
}

// Takes no lock and opens no transaction. Callers hold mu_ and call it before their Commit, so a
// change and its line in the log are stored together or not at all.
Result<void> DB::logChange(const ChangeEntry& c) {
  auto insert =
      Statement::Prepare(conn_,
                         "INSERT INTO change_log (at, kind, term_key, class, subject, actor, row_count, "
                         "description) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  if (auto r = detail::Exec(insert, {FormatStoredTime(c.At), c.Kind, c.TermKey, c.Class, c.Subject, c.Actor,
                                     c.RowCount, c.Description});
      !r) {
    return Wrap("log the change", r.error());
  }
  return {};
}

// Joins two sources by column position. Marks sharing class, subject, importer, time and source
// fold into one line with their count, and each change-log row adds a line of its own. A sheet of
// 30 marks shows as one line of 30; once one of them is edited in the page, that line counts 29
// and the edit appears through the log. Column 4, the time, puts the newest first.
Result<std::vector<models::HistoryLine>> DB::History(const std::string& term_key) {
  std::lock_guard lock(mu_);
  // Marks edited in the page or moved by a merge are told by their change-log line.
  auto rows =
      Rows::Query(conn_,
                  "SELECT class, subject, imported_by, imported_at, COUNT(*), source, '' FROM score_records "
                  "WHERE term_key = ? AND source NOT IN ('page', 'merge') "
                  "GROUP BY class, subject, imported_by, imported_at, source "
                  "UNION ALL SELECT class, subject, actor, at, row_count, kind, description FROM change_log "
                  "WHERE term_key = ? ORDER BY 4 DESC, 1, 2, 3",
                  {term_key, term_key});
  if (!rows) return Wrap("load import history", rows.error());
  return rows->ReadAll<models::HistoryLine>(
      "scan import history line", [](const Statement& row, models::HistoryLine& h) {
        // For a change-log line, ImportedBy holds the actor, Source the kind and Change the
        // description; for an imported sheet Change is empty.
        return row.Scan(h.Class, h.Subject, h.ImportedBy, h.ImportedAt, h.RowCount, h.Source, h.Change);
      });
}

// Covers every term the learner has marks in. An unknown id gives an empty list, not an error.
Result<std::vector<models::ScoreRecord>> DB::ListStudentScores(const std::string& id) {
  std::lock_guard lock(mu_);
  auto rows =
      Rows::Query(conn_,
                  "SELECT student_id, class, subject, term_key, class_score, exam_score, imported_by, "
                  "imported_at FROM score_records WHERE student_id = ? ORDER BY term_key, subject",
                  {id});
  if (!rows) return Wrap(fmt::format("list marks of {}", Quote(id)), rows.error());
  return rows->ReadAll<models::ScoreRecord>("scan mark", [](const Statement& row, models::ScoreRecord& r) {
    return row.Scan(r.StudentID, r.Class, r.Subject, r.TermKey, r.ClassScore, r.ExamScore, r.ImportedBy,
                    r.ImportedAt);
  });
}

// Like ListStudentScores, spans all terms and gives an empty list for an unknown id. The columns
// are in the order the scan below reads them.
Result<std::vector<models::StudentTermMeta>> DB::ListStudentTermMetas(const std::string& id) {
  std::lock_guard lock(mu_);
  auto rows = Rows::Query(conn_,
                          "SELECT student_id, term_key, days_present, total_school_days, conduct, attitude, "
                          "interest, class_teacher_remark, headteacher_remark, promotion_status "
                          "FROM student_term_meta WHERE student_id = ? ORDER BY term_key",
                          {id});
  if (!rows) return Wrap(fmt::format("list term records of {}", Quote(id)), rows.error());
  return rows->ReadAll<models::StudentTermMeta>(
      "scan term record", [](const Statement& row, models::StudentTermMeta& m) {
        return row.Scan(m.StudentID, m.TermKey, m.DaysPresent, m.TotalSchoolDays, m.Conduct, m.Attitude,
                        m.Interest, m.ClassTeacherRemark, m.HeadteacherRemark, m.PromotionStatus);
      });
}

// Moves the marks and term records of from onto into, then deletes from. Where both hold the same
// mark or record, keep must say which one stays. The steps run in one transaction and each early
// return comes before Commit, so a clash found halfway does not leave a half-merged learner on
// file.
Result<MergeCounts> DB::MergeStudents(const std::string& from, const std::string& into,
                                      const MergeDecisions& keep, const std::string& current_term,
                                      const ChangeEntry& change) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin merge", tx.error());
  std::string class_now;
  {
    // The block closes this query before the writes begin. The class found here is used only for
    // marks of the current term.
    auto rows = Rows::Query(conn_, "SELECT class FROM students WHERE id = ?", {into});
    if (!rows) return Wrap("find the learner merged into", rows.error());
    auto found =
        rows->ReadFirst<std::string>([](const Statement& row, std::string& c) { return row.Scan(c); });
    if (!found) return Wrap("find the learner merged into", found.error());
    // The outer result tells whether the read worked, the inner optional whether a row was there.
    // Stopping here keeps marks from being moved to an id that has no student.
    if (!*found) return Fail(fmt::format("No learner with ID {} is on file.", Quote(into)));
    class_now = **found;
  }
  // Both learners are read in full before anything is changed, so the clash tests below compare
  // the state from before the merge and are not disturbed by marks already moved.
  auto from_marks = MarksOf(conn_, from);
  if (!from_marks) return Fail(from_marks.error());
  auto into_marks = MarksOf(conn_, into);
  if (!into_marks) return Fail(into_marks.error());
  auto from_terms = RecordTermsOf(conn_, from);
  if (!from_terms) return Fail(from_terms.error());
  auto into_terms = RecordTermsOf(conn_, into);
  if (!into_terms) return Fail(into_terms.error());

  // The class into's marks carry in each term, which a moved mark takes so the card counts it.
  std::unordered_map<std::string, std::string> into_class_of_term;
  // The term is the part of the key after its last bar. emplace keeps the first class met for a
  // term, so this relies on into having one class per term.
  for (const auto& [key, class_name] : *into_marks) {
    into_class_of_term.emplace(key.substr(key.rfind('|') + 1), class_name);
  }

  auto drop_mark = Statement::Prepare(
      conn_, "DELETE FROM score_records WHERE student_id = ? AND subject = ? AND term_key = ?");
  auto move_mark = Statement::Prepare(conn_,
                                      "UPDATE score_records SET student_id = ?, class = ?, source = ? "
                                      "WHERE student_id = ? AND subject = ? AND term_key = ?");
  MergeCounts counts;
  for (const auto& [key, class_name] : *from_marks) {
    const std::size_t bar = key.rfind('|');
    const std::string subject = key.substr(0, bar), term = key.substr(bar + 1);
    // Three outcomes: from's mark replaces into's, into's stays and from's is dropped, or no
    // choice was given and the merge stops. If keep names the key on both sides, from wins.
    if (into_marks->contains(key)) {
      const bool from_wins = keep.from_marks.contains(key);
      if (!from_wins && !keep.into_marks.contains(key)) {
        return Fail(fmt::format("Both learners have a {} mark in {}: choose which to keep.", subject, term));
      }
      if (!from_wins) {
        if (auto r = detail::Exec(drop_mark, {from, subject, term}); !r)
          return Wrap("drop a mark", r.error());
        continue;
      }
      // The losing mark has to go before the move. A student can hold one mark per subject and
      // term, which the upsert in SaveEditedScores also relies on, so moving first would break
      // that uniqueness.
      if (auto r = detail::Exec(drop_mark, {into, subject, term}); !r) return Wrap("drop a mark", r.error());
    }
    // The class is chosen in three steps. Say from has a T1 mark in class 4A. If into has T1 marks
    // in 4B, the mark becomes 4B; if into has none and T1 is the current term, it takes into's
    // present class; in an older term it stays 4A, as a record of where it was earned.
    std::string target_class = class_name;
    if (auto it = into_class_of_term.find(term); it != into_class_of_term.end()) {
      target_class = it->second;
    } else if (term == current_term) {
      target_class = class_now;
    }
    // Only owner, class and source change; the scores, importer and import time stay. kSourceMerge
    // has to match the 'merge' that History leaves out, or a moved mark would also be listed as an
    // import.
    if (auto r = detail::Exec(move_mark, {into, target_class, kSourceMerge, from, subject, term}); !r) {
      return Wrap(fmt::format("move the {} mark of {}", subject, term), r.error());
    }
    // Counts moved marks only. If from has 5 marks and into wins 2 clashes, the count is 3.
    ++counts.marks;
  }

  auto drop_record =
      Statement::Prepare(conn_, "DELETE FROM student_term_meta WHERE student_id = ? AND term_key = ?");
  auto move_record = Statement::Prepare(
      conn_, "UPDATE student_term_meta SET student_id = ? WHERE student_id = ? AND term_key = ?");
  // Term records follow the same rules as marks, without the choice of class, since a record holds
  // none.
  for (const auto& term : *from_terms) {
    if (into_terms->contains(term)) {
      const bool from_wins = keep.from_records.contains(term);
      if (!from_wins && !keep.into_records.contains(term)) {
        return Fail(fmt::format("Both learners have a term record for {}: choose which to keep.", term));
      }
      if (!from_wins) {
        if (auto r = detail::Exec(drop_record, {from, term}); !r)
          return Wrap("drop a term record", r.error());
        continue;
      }
      // As with marks, into's record must be gone first, because student and term together
      // identify a record.
      if (auto r = detail::Exec(drop_record, {into, term}); !r) return Wrap("drop a term record", r.error());
    }
    if (auto r = detail::Exec(move_record, {into, from, term}); !r) {
      return Wrap(fmt::format("move the term record of {}", term), r.error());
    }
    ++counts.records;
  }

  auto drop_learner = Statement::Prepare(conn_, "DELETE FROM students WHERE id = ?");
  // By now each mark and term record of from has been moved or dropped. What its student row held,
  // such as name, photo path and departure, is deleted with it; into's own row is left as it was.
  if (auto r = detail::Exec(drop_learner, {from}); !r) return Wrap("remove the merged learner", r.error());
  // This is the only test that from exists. An unknown id gets this far with nothing to move and
  // is refused before the commit.
  if (drop_learner->Changes() == 0)
    return Fail(fmt::format("No learner with ID {} is on file.", Quote(from)));
  // The caller's entry is const, so a copy takes the real count. It covers moved marks and leaves
  // out term records, which the caller gets in the returned counts.
  ChangeEntry logged = change;
  logged.RowCount = counts.marks;
  if (auto r = logChange(logged); !r) return Fail(r.error());
  if (auto r = tx->Commit(); !r) return Fail(r.error());
  return counts;
}

// Removes a learner whose marks, if any, all belong to term_key, and returns how many marks went.
// A learner with marks in another term is refused before anything is deleted.
Result<std::int64_t> DB::RemoveStudent(const std::string& id, const std::string& term_key,
                                       const ChangeEntry& change) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin removal", tx.error());
  auto elsewhere = CountOf(conn_, "SELECT COUNT(*) FROM score_records WHERE student_id = ? AND term_key <> ?",
                           {id, term_key});
  if (!elsewhere) return Wrap("count marks of other terms", elsewhere.error());
  if (*elsewhere > 0)
    return Fail(fmt::format("{} has marks in other terms and cannot be removed.", Quote(id)));
  auto marks = Statement::Prepare(conn_, "DELETE FROM score_records WHERE student_id = ?");
  if (auto r = detail::Exec(marks, {id}); !r) return Wrap("remove marks", r.error());
  // Read before the next delete runs, because SQLite keeps only the count of the latest change on
  // a connection.
  const std::int64_t removed = marks->Changes();
  // Unlike the marks, term records are not checked by term: those of every term are deleted here.
  auto records = Statement::Prepare(conn_, "DELETE FROM student_term_meta WHERE student_id = ?");
  if (auto r = detail::Exec(records, {id}); !r) return Wrap("remove term records", r.error());
  auto learner = Statement::Prepare(conn_, "DELETE FROM students WHERE id = ?");
  if (auto r = detail::Exec(learner, {id}); !r) return Wrap("remove the learner", r.error());
  // An unknown id is noticed only now. Returning without Commit leaves the deletes above
  // uncommitted and writes no log line.
  if (learner->Changes() == 0) return Fail(fmt::format("No learner with ID {} is on file.", Quote(id)));
  ChangeEntry logged = change;
  logged.RowCount = removed;
  if (auto r = logChange(logged); !r) return Fail(r.error());
  if (auto r = tx->Commit(); !r) return Fail(r.error());
  return removed;
}

// Saves the marks and their log line in one transaction, so one failing mark keeps back the whole
// list. The log entry is written as given: its row count comes from the caller, and an empty list
// still adds a line.
Result<void> DB::SaveEditedScores(const std::vector<models::ScoreRecord>& records,
                                  const ChangeEntry& change) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin saving marks", tx.error());
  // A mark is identified by student, subject and term. Saving one that exists overwrites its
  // class, scores, importer, time and source instead of adding a second.
  auto upsert = Statement::Prepare(
      conn_,
      "INSERT INTO score_records (student_id, class, subject, term_key, class_score, exam_score, "
      "imported_by, "
      "imported_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(student_id, subject, term_key) DO "
      "UPDATE SET class = excluded.class, class_score = excluded.class_score, exam_score = "
      "excluded.exam_score, "
      "imported_by = excluded.imported_by, imported_at = excluded.imported_at, source = excluded.source");
  for (const auto& r : records) {
    // kSourcePage has to match the 'page' that History leaves out. It also replaces the source of
    // an imported mark, which so drops out of its sheet's count.
    if (auto e = detail::Exec(upsert, {r.StudentID, r.Class, r.Subject, r.TermKey, r.ClassScore, r.ExamScore,
                                       r.ImportedBy, FormatStoredTime(r.ImportedAt), kSourcePage});
        !e) {
      return Wrap(fmt::format("save the mark of {}", Quote(r.StudentID)), e.error());
    }
  }
  if (auto r = logChange(change); !r) return Fail(r.error());
  return tx->Commit();
}

Result<bool> DB::UpdateTermDates(const std::string& key, const std::string& vacation_date,
                                 const std::string& reopening_date, const ChangeEntry& change) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin term change", tx.error());
  auto update =
      Statement::Prepare(conn_, "UPDATE terms SET vacation_date = ?, reopening_date = ? WHERE key = ?");
  if (auto r = detail::Exec(update, {vacation_date, reopening_date, key}); !r) {
    return Wrap(fmt::format("change the dates of {}", Quote(key)), r.error());
  }
  // An unknown key is reported as false, not as an error, and nothing is logged. Saving the dates
  // a term already has still matches its row, so it returns true and is logged.
  if (update->Changes() == 0) return false;
  if (auto r = logChange(change); !r) return Fail(r.error());
  if (auto r = tx->Commit(); !r) return Fail(r.error());
  return true;
}

// Deletes a term only if it exists, was created last, is not current and holds no marks or term
// records. The checks run in that order, so the message names the first one that fails.
Result<void> DB::DeleteTerm(const std::string& key, const ChangeEntry& change) {
  std::lock_guard lock(mu_);
  auto tx = Transaction::Begin(conn_);
  if (!tx) return Wrap("begin term deletion", tx.error());
  std::string last_key;
  bool last_current = false;
  {
    // Creation order is taken from rowid, as SetDeparture does, not from the key or the dates.
    auto rows = Rows::Query(conn_, "SELECT key, is_current FROM terms ORDER BY rowid DESC LIMIT 1");
    if (!rows) return Wrap("find the latest term", rows.error());
    auto last = rows->ReadFirst<std::pair<std::string, bool>>(
        [](const Statement& row, std::pair<std::string, bool>& t) { return row.Scan(t.first, t.second); });
    if (!last) return Wrap("find the latest term", last.error());
    // With no terms on file last_key stays empty, and the existence check below then refuses the
    // key.
    if (*last) std::tie(last_key, last_current) = **last;
  }
  // Asked before the comparison with the newest term, so that a mistyped key is reported as
  // unknown and not as some older term.
  auto known = CountOf(conn_, "SELECT COUNT(*) FROM terms WHERE key = ?", {key});
  if (!known) return Fail(known.error());
  if (*known == 0) return Fail(fmt::format("no such term {}", Quote(key)));
  // Only the newest: any other is some later term's previous term, printed on its cards.
  if (key != last_key) {
    return Fail(
        fmt::format("Only the term created last ({}) can be deleted; {} is the previous term of a later "
                    "one.",
                    last_key, key));
  }
  // Only the newest term gets past the check above, so last_current, read from the newest row,
  // speaks of key itself.
  if (last_current) {
    return Fail(fmt::format("{} is the current term; make another term current before deleting it.", key));
  }
  // Both counts are taken before either is judged, so that the message can give the two numbers
  // together.
  auto marks = CountOf(conn_, "SELECT COUNT(*) FROM score_records WHERE term_key = ?", {key});
  if (!marks) return Fail(marks.error());
  auto records = CountOf(conn_, "SELECT COUNT(*) FROM student_term_meta WHERE term_key = ?", {key});
  if (!records) return Fail(records.error());
  if (*marks > 0 || *records > 0) {
    return Fail(fmt::format("{} holds {} mark(s) and {} term record(s); only an empty term can be deleted.",
                            key, *marks, *records));
  }
  auto drop = Statement::Prepare(conn_, "DELETE FROM terms WHERE key = ?");
  if (auto r = detail::Exec(drop, {key}); !r)
    return Wrap(fmt::format("delete term {}", Quote(key)), r.error());
  if (auto r = logChange(change); !r) return Fail(r.error());
  return tx->Commit();
}

}  // namespace ruro::store
