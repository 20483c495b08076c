// The warnings a score sheet's preview raises about the learners it names, never
// blocking its import: a new ID that looks like a mistyped one on file (the same
// name under another ID, O/0 or I/1/l swapped, one character off an ID of the
// class the sheet leaves out), a learner the import moves from another class, and
// a learner who left the school. Pure: the caller hands it the school's learners.
#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "importer/importer.hpp"
#include "models/json.hpp"
#include "models/models.hpp"

namespace ruro::app {

// Kind names the check that raised it: "name on file", "close ID", "moves class" or
// "left the school"; StudentID is the sheet's ID it is about.
struct ImportWarning {
  std::string Kind;
  std::string StudentID;
  std::string Text;
  friend bool operator==(const ImportWarning&, const ImportWarning&) = default;
};
RURO_JSON_RECORD(ImportWarning, Kind, StudentID, Text)

// Learners who left the school: ID → what happened, "left the school on 2026-03-02".
using LeftSchool = std::unordered_map<std::string, std::string>;

// The warnings for a sheet's accepted rows imported into class_name, in sheet order,
// at most one per kind and ID. school holds every learner on file.
std::vector<ImportWarning> SheetWarnings(std::span<const importer::ParsedRow> rows,
                                         const std::string& class_name,
                                         const std::vector<models::Student>& school, const LeftSchool& left);

// True when a and b differ by one character put in, taken out or changed.
bool OneEditApart(std::string_view a, std::string_view b);

}  // namespace ruro::app
