#include "app/app.hpp"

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

Result<models::Term> App::currentTermOrErr() {
  auto term = db_->CurrentTerm();
  if (!term) return Fail(term.error());
  if (!*term) return Fail("no current term is set; create and select one on the Settings screen first");
  return std::move(**term);
}

}  // namespace ruro::app
