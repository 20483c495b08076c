// The App's mending of learners entered by mistake: a learner merged into another
// (a mistyped ID), or removed outright, each behind the day's "before mending" backup.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "app/app.hpp"
#include "app/backup_folders.hpp"
#include "app/backup_names.hpp"
#include "base/gofmt.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace {

// Both the reason written with the backup and the text the day's earlier copy is recognised by, so
// the two cannot drift apart.
constexpr std::string_view kMendingBackup = "before mending";

// "Ebo Daniel Agyeman (AMJ/24/1O1)".
std::string Named(const models::Student& s) {
  return fmt::format("{} ({})", s.Name, s.ID);
}

}  // namespace

// Makes sure a backup from before the day's first mending exists. MergeStudents and RemoveStudent
// call it just before their write and stop if it fails.
Result<void> App::mendingBackup() {
  // Held over both the scan and the write, so two calls at once cannot each find no copy for the
  // day and each make one.
  std::lock_guard lock(backups_mu_);
  auto entries = ScanBackups(platform::FromUtf8(app_data_dir_) / "backups");
  if (!entries) return Fail(entries.error());
  // One a day, so a day of mending never pushes the daily and promotion copies out of those kept.
  const std::string today = LocalStamp(Now()).substr(0, 10);
  // Both the reason and the day must match: a backup made today for another reason does not count,
  // nor does yesterday's mending copy.
  if (std::ranges::any_of(*entries, [&](const ListedBackup& e) {
        return e.info.Reason == kMendingBackup && e.stamp.starts_with(today);
      })) {
    return {};
  }
  if (auto made = writeBackup(kMendingBackup); !made) {
    return Wrap("could not back up the data first", made.error());
  }
  return {};
}

// Builds the entry but does not store it; the caller fills in what else applies, such as Class or
// RowCount, and passes it to the store along with the change it describes.
Result<store::ChangeEntry> App::changeEntry(std::string kind, std::string description) {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  store::ChangeEntry entry;
  entry.At = Now();
  entry.Kind = std::move(kind);
  // With no current term the entry carries an empty key and is still made.
  entry.TermKey = *term ? (*term)->Key : "";
  entry.Description = std::move(description);
  return entry;
}

// Reads both learners with their marks and term records and changes nothing. MergeStudents runs it
// again for its checks and for the names in the change entry.
Result<MergePreview> App::PreviewMerge(std::string from_id, std::string into_id) {
  if (from_id == into_id) return Fail("Choose another learner to merge into.");
  MergePreview preview;
  // The same lookup for both learners, each pair joining an ID to the field it fills; the first
  // one missing ends the preview.
  for (auto [id, out] : {std::pair{&from_id, &preview.From}, std::pair{&into_id, &preview.Into}}) {
    auto learner = db_->GetStudent(*id);
    if (!learner) return Fail(learner.error());
    if (!*learner) return Fail(fmt::format("No learner with ID {} is on file.", Quote(*id)));
    *out = std::move(**learner);
  }
  auto from_marks = db_->ListStudentScores(from_id);
  if (!from_marks) return Fail(from_marks.error());
  auto into_marks = db_->ListStudentScores(into_id);
  if (!into_marks) return Fail(into_marks.error());
  auto from_records = db_->ListStudentTermMetas(from_id);
  if (!from_records) return Fail(from_records.error());
  auto into_records = db_->ListStudentTermMetas(into_id);
  if (!into_records) return Fail(into_records.error());

  // These count everything From has, clashes included. If From has a subject's mark in two terms
  // and Into has that subject in one of them, Marks is 2 and there is one clash.
  preview.Marks = static_cast<std::int64_t>(from_marks->size());
  preview.Records = static_cast<std::int64_t>(from_records->size());
  std::unordered_map<std::string, const models::ScoreRecord*> held;
  // Keyed by subject and term together, since marks clash only when both are the same.
  for (const auto& m : *into_marks) held.emplace(store::MarkKey(m.Subject, m.TermKey), &m);
  for (const auto& m : *from_marks) {
    if (auto it = held.find(store::MarkKey(m.Subject, m.TermKey)); it != held.end()) {
      preview.MarkClashes.push_back({m.Subject, m.TermKey, m, *it->second});
    }
  }
  // A term record has no subject, so the term key alone decides a clash.
  for (const auto& r : *from_records) {
    auto it = std::ranges::find(*into_records, r.TermKey, &models::StudentTermMeta::TermKey);
    if (it != into_records->end()) preview.RecordClashes.push_back({r.TermKey, r, *it});
  }
  return preview;
}

Result<MergeOutcome> App::MergeStudents(std::string from_id, std::string into_id,
                                        std::vector<MergeChoice> choices) {
  auto preview = PreviewMerge(from_id, into_id);
  if (!preview) return Fail(preview.error());
  // The choices are sorted into four sets, by which learner's version is kept and by whether it is
  // a mark or a term record.
  store::MergeDecisions keep;
  for (const auto& c : choices) {
    // Only these two exact spellings pass; anything else refuses the merge before the backup or
    // any write.
    if (c.Keep != "From" && c.Keep != "Into") {
      return Fail(fmt::format("Keep must be \"From\" or \"Into\", not {}.", Quote(c.Keep)));
    }
    const bool from = c.Keep == "From";
    if (c.Subject.empty()) {
      (from ? keep.from_records : keep.into_records).insert(c.TermKey);
    } else {
      (from ? keep.from_marks : keep.into_marks).insert(store::MarkKey(c.Subject, c.TermKey));
    }
  }
  // A merge can go ahead without a current term: the store is then given an empty key.
  // RemoveStudent instead fails without one.
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  auto change =
      changeEntry("merge", fmt::format("merged {} into {}", Named(preview->From), Named(preview->Into)));
  if (!change) return Fail(change.error());
  change->Class = preview->Into.Class;
  // Comes after all the checks, so a refused merge makes no backup, and before the write, so the
  // copy still holds both learners.
  if (auto saved = mendingBackup(); !saved) return Fail(saved.error());
  auto counts = db_->MergeStudents(from_id, into_id, keep, *term ? (*term)->Key : "", *change);
  if (!counts) return Fail(counts.error());
  return MergeOutcome{counts->marks, counts->records};
}

Result<std::int64_t> App::RemoveStudent(std::string student_id) {
  auto learner = db_->GetStudent(student_id);
  if (!learner) return Fail(learner.error());
  if (!*learner) return Fail(fmt::format("No learner with ID {} is on file.", Quote(student_id)));
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto marks = db_->ListStudentScores(student_id);
  if (!marks) return Fail(marks.error());
  // One mark from any other term is enough to refuse. A learner with no marks at all passes, as
  // there is nothing to find.
  if (auto other = std::ranges::find_if(*marks, [&](const auto& m) { return m.TermKey != term->Key; });
      other != marks->end()) {
    return Fail(
        fmt::format("{} has marks in {}; only a learner with marks in this term alone can be removed. "
                    "Merge them into another learner instead.",
                    Named(**learner), other->TermKey));
  }
  // Used only for the wording: 1 gives "1 mark", while 0 and 2 give "0 marks" and "2 marks".
  const auto count = marks->size();
  auto change = changeEntry(
      "remove", fmt::format("removed {} and {} mark{}", Named(**learner), count, count == 1 ? "" : "s"));
  if (!change) return Fail(change.error());
  change->Class = (*learner)->Class;
  // As in a merge, a failed backup leaves the learner in place.
  if (auto saved = mendingBackup(); !saved) return Fail(saved.error());
  return db_->RemoveStudent(student_id, term->Key, *change);
}

}  // namespace ruro::app
