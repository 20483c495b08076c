/*
 * Brings the application's storage up and down, with helpers for class records and file names.
 * Startup makes the data folder, opens the database in it, then backs up one that held data. The
 * destructor calls Shutdown, which closes the database.
 */
#include "app/app.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "base/gofmt.hpp"
#include "platform/data_folder.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

std::string DefaultDataDir() {
  return platform::DefaultDataDir();
}

App::~App() {
  Shutdown();
}

Result<void> App::Startup(const std::string& data_dir) {
  if (auto made = platform::CreateFolders(data_dir); !made) {
    return Wrap(fmt::format("radaruv Ruro: could not create app data folder {}", Quote(data_dir)),
                made.error());
  }
  app_data_dir_ = data_dir;
  const fs::path db_path = platform::FromUtf8(data_dir) / kDatabaseFile;
  // A database created by this start holds nothing worth a copy.
  std::error_code ec;
  const auto old_size = fs::file_size(db_path, ec);
  // A missing file sets ec and an empty one gives 0: both count as new. The size must be taken
  // before store::Open touches the file.
  const bool had_data = !ec && old_size > 0;
  auto db = store::Open(platform::ToUtf8(db_path));
  if (!db) return Fail(fmt::format("radaruv Ruro: could not open database: {}", db.error().message()));
  db_ = std::move(*db);
  if (had_data) dailyBackup();
  return {};
}

void App::Shutdown() {
  // db_ is null when Startup failed before the database opened.
  if (db_) (void)db_->Close();
}

models::ClassInfo ClassRecord(const models::Settings& settings, const std::string& class_name) {
  for (const auto& c : settings.Classes) {
    if (c.Name == class_name) return c;
  }
  return models::ClassInfo{class_name, "JHS", "", ""};
}

std::string sanitizeFilename(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Only ASCII characters are dropped, so UTF-8 text stays intact: "Maths: 1/2" becomes "Maths
    // 12".
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

}  // namespace ruro::app
