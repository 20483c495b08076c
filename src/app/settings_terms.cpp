/*
 * Gives the application's calls for settings and terms, most of them handed straight to the store
 * with its result returned unchanged. Changing a term's dates and deleting a term first build a
 * change entry and pass it along with the store call. currentTermOrErr is the common first step of
 * work that needs a term.
 */
#include <fmt/core.h>

#include "app/app.hpp"
#include "base/gofmt.hpp"

namespace ruro::app {

Result<models::Settings> App::GetSettings() {
  return db_->GetSettings();
}

Result<void> App::SaveSettings(models::Settings settings) {
  return db_->SaveSettings(settings);
}

Result<std::vector<models::Term>> App::ListTerms() {
  return db_->ListTerms();
}

Result<std::optional<models::Term>> App::CurrentTerm() {
  return db_->CurrentTerm();
}

Result<void> App::CreateTerm(models::Term term) {
  return db_->CreateTerm(term);
}

Result<void> App::SetCurrentTerm(std::string key) {
  return db_->SetCurrentTerm(key);
}

Result<void> App::UpdateTermDates(std::string key, std::string vacation_date, std::string reopening_date) {
  // The entry is made before the update, so if it cannot be built the term stays untouched.
  auto change = changeEntry("term", fmt::format("changed the dates of {}", key));
  if (!change) return Fail(change.error());
  auto updated = db_->UpdateTermDates(key, vacation_date, reopening_date, *change);
  if (!updated) return Fail(updated.error());
  // The update itself went through without an error but reported false, which is taken to mean
  // that no term has this key.
  if (!*updated) return Fail(fmt::format("no such term {}", Quote(key)));
  return {};
}

Result<void> App::DeleteTerm(std::string key) {
  auto change = changeEntry("term", fmt::format("deleted the term {}", key));
  if (!change) return Fail(change.error());
  return db_->DeleteTerm(key, *change);
}

// Turns the store's three outcomes into two: a store error and an unset term both become failures,
// so callers can use the term without a further test.
Result<models::Term> App::currentTermOrErr() {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  if (!*term) return Fail("no current term is set; create and select one on the Settings screen first");
  // The first star opens the Result, the second the optional inside it.
  return std::move(**term);
}

}  // namespace ruro::app
