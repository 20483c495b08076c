/*
 * Compares the learners a score sheet names with those on file and words a warning for each
 * doubtful one. SheetWarnings first indexes the school by ID, then takes the sheet's IDs in order:
 * a known ID is checked for departure and change of class, a new one for a likely typing slip. The
 * name and lookalike keys and OneEditApart serve only that second check.
 */
#include "app/sheet_warnings.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "base/gofmt.hpp"

namespace ruro::app {

namespace {

// A name as two spellings of it compare: lower case, white space runs as one space.
std::string NameKey(std::string_view name) {
  std::string spaced;
  bool gap = false;
  for (const char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      gap = true;
      continue;
    }
    // A gap is written only when another character follows, so white space at either end vanishes:
    // "  ann   LEE " becomes "ann LEE" before folding.
    if (gap && !spaced.empty()) spaced += ' ';
    gap = false;
    spaced += c;
  }
  return importer::FoldName(spaced);
}

// An ID with the letters a typist mistakes for digits read as those digits.
std::string LookalikeKey(std::string_view id) {
  std::string key(id);
  // "BO1l" and "B011" both give "B011". A small i and a capital L are left as they are.
  for (char& c : key) {
    if (c == 'O' || c == 'o') c = '0';
    if (c == 'I' || c == 'l') c = '1';
  }
  return key;
}

const char* ObjectPronoun(const std::string& sex) {
  if (sex == "F") return "her";
  if (sex == "M") return "him";
  return "them";
}

std::string CloseText(const std::string& id, const models::Student& near) {
  return fmt::format("{} is new, and close to {} ({}): a mistyped ID?", id, near.ID, near.Name);
}

}  // namespace

// Skips the common start, then compares what follows the first difference. "B14" and "B104" part
// at index 2, and dropping the 0 leaves "4" on both sides, so the answer is true. Equal strings
// give false, and so do two swapped neighbours, which count as two changes.
bool OneEditApart(std::string_view a, std::string_view b) {
  // With a the shorter one, a character put in and one taken out are the same case below.
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return i < a.size() && a.substr(i + 1) == b.substr(i + 1);
  return a.substr(i) == b.substr(i + 1);
}

std::vector<ImportWarning> SheetWarnings(std::span<const importer::ParsedRow> rows,
                                         const std::string& class_name,
                                         const std::vector<models::Student>& school, const LeftSchool& left) {
  // The maps keep views and pointers into school, so it must not change during the call. emplace
  // keeps the first learner when two share a key.
  std::unordered_map<std::string_view, const models::Student*> by_id;
  std::unordered_map<std::string, const models::Student*> by_name;
  std::unordered_map<std::string, const models::Student*> by_lookalike;
  by_id.reserve(school.size());
  for (const auto& s : school) by_id.emplace(s.ID, &s);

  std::unordered_set<std::string_view> named;
  bool any_new = false;
  for (const auto& row : rows) {
    named.insert(row.StudentID);
    any_new = any_new || !by_id.contains(row.StudentID);
  }
  // Only a new ID is compared with the others, so the indexes wait for one.
  std::vector<const models::Student*> class_unnamed;
  if (any_new) {
    by_name.reserve(school.size());
    by_lookalike.reserve(school.size());
    for (const auto& s : school) {
      by_name.emplace(NameKey(s.Name), &s);
      by_lookalike.emplace(LookalikeKey(s.ID), &s);
      // A learner of the class whose own ID is on the sheet is accounted for, so a new ID is not
      // taken as a slip for theirs.
      if (s.Class == class_name && !named.contains(s.ID)) class_unnamed.push_back(&s);
    }
  }

  std::vector<ImportWarning> warnings;
  std::unordered_set<std::string_view> done;
  for (const auto& row : rows) {
    const std::string& id = row.StudentID;
    // A repeated ID is judged by its first row only.
    if (!done.insert(id).second) continue;
    if (const auto on_file = by_id.find(id); on_file != by_id.end()) {
      const models::Student& s = *on_file->second;
      if (const auto gone = left.find(id); gone != left.end()) {
        warnings.push_back({"left the school", id, fmt::format("{} ({}) {}.", s.Name, id, gone->second)});
      }
      // A known learner can get both this warning and the one above. One with no class on file is
      // not moving from anywhere.
      if (!s.Class.empty() && s.Class != class_name) {
        warnings.push_back({"moves class", id,
                            fmt::format("{} ({}) is in {}; importing moves {} to {}.", s.Name, id, s.Class,
                                        ObjectPronoun(s.Sex), class_name)});
      }
      continue;
    }
    if (const auto same = by_name.find(NameKey(row.StudentName)); same != by_name.end()) {
      const models::Student& s = *same->second;
      warnings.push_back({"name on file", id,
                          fmt::format("{} {} is new, but {} is on file as {}: a mistyped ID?", id,
                                      Quote(row.StudentName), s.Name, s.ID)});
      // A match by name settles the matter, so the ID is not compared as well.
      continue;
    }
    const models::Student* near = nullptr;
    if (const auto alike = by_lookalike.find(LookalikeKey(id)); alike != by_lookalike.end()) {
      near = alike->second;
    }
    // Runs only if no lookalike was found, and stops at the first match. It covers just the
    // unnamed learners of this class, while the lookalike index covers the whole school.
    for (std::size_t i = 0; near == nullptr && i < class_unnamed.size(); ++i) {
      if (OneEditApart(id, class_unnamed[i]->ID)) near = class_unnamed[i];
    }
    if (near != nullptr) warnings.push_back({"close ID", id, CloseText(id, *near)});
  }
  return warnings;
}

}  // namespace ruro::app
