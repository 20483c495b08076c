// Learners who left the school or completed it: recording it, listing them, and what
// the sheets say of them.
#include <fmt/format.h>

#include "app/app.hpp"
#include "base/gofmt.hpp"
#include "importer/importer.hpp"

namespace ruro::app {

namespace {

// A day as the form's date field sends it: YYYY-MM-DD of a real calendar day.
bool IsDay(std::string_view text) {
  // Length and dashes go first, so the positions read below exist: "2024-3-05" fails here with
  // nine characters. The digit check then leaves std::stoi nothing it could throw on.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const int month = std::stoi(std::string(text.substr(5, 2)));
  const int day = std::stoi(std::string(text.substr(8, 2)));
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 divides by 4 and not by 100, so 2024-02-29 passes; 1900 divides by 100 but not by 400, so
  // 1900-02-29 fails.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

// Any kind other than "completed" reads as having left, as in "left the school on 2024-05-17".
std::string DepartureEvent(const store::Departure& departure) {
  return fmt::format("{} on {}", departure.Kind == "completed" ? "completed basic school" : "left the school",
                     departure.Date);
}

// A date that is blank after trimming skips the day check and is stored as an empty kind with an
// empty date. A false result from SetDeparture is reported as an unknown learner, apart from a
// database error.
Result<void> App::SetLearnerLeft(std::string student_id, std::string date) {
  date = importer::Trim(date);
  if (!date.empty() && !IsDay(date)) return Fail("Enter the day the learner left as a date (YYYY-MM-DD).");
  auto set = db_->SetDeparture(student_id, date.empty() ? "" : "left", date);
  if (!set) return Fail(set.error());
  if (!*set) return Fail(fmt::format("No learner with ID {} is on file.", Quote(student_id)));
  return {};
}

// Needs a current term and fails without one, because the term's key goes into the query.
Result<std::vector<Leaver>> App::ListLeavers(std::string class_name) {
  auto term = currentTermOrErr();
  if (!term) return Fail(term.error());
  auto departed = db_->DeparturesInClass(class_name, term->Key);
  if (!departed) return Fail(departed.error());
  std::vector<Leaver> leavers;
  for (auto& d : *departed) {
    const char* reason = d.departure.Kind == "completed" ? "Completed basic school" : "Left the school";
    leavers.push_back({std::move(d.student), reason, std::move(d.departure.Date), d.departure.InTerm});
  }
  return leavers;
}

// Having no current term is no error here, unlike in ListLeavers: the lookup goes ahead with an
// empty term key.
Result<std::unordered_map<std::string, store::Departure>> App::departures(
    const std::vector<std::string>& ids) {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  return db_->Departures(ids, *term ? (*term)->Key : "");
}

}  // namespace ruro::app
