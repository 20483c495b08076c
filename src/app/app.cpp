#include "app/app.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/gofmt.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

// Creates dir and its missing parents with mode 0755 (less the umask).
Result<void> MakeFolders(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail(ec.message());
  if (!fs::is_directory(dir, ec)) return Fail(fmt::format("{} is not a folder", dir.string()));
  return {};
}

}  // namespace

std::string DefaultDataDir() {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = fs::path(home) / ".config";
  } else {
    config = ".";
  }
  return (config / "radaruv-ruro").string();
}

App::~App() {
  Shutdown();
}

Result<void> App::Startup(const std::string& data_dir) {
  const mode_t old_mask = umask(0);
  umask(old_mask | 022);  // folders come out 0755 whatever the user's mask allows more of
  auto made = MakeFolders(data_dir);
  umask(old_mask);
  if (!made) {
    return Fail(fmt::format("radaruv Ruro: could not create app data folder {}: {}", Quote(data_dir),
                            made.error().message()));
  }
  app_data_dir_ = data_dir;
  const fs::path db_path = fs::path(data_dir) / kDatabaseFile;
  // A database created by this start holds nothing worth a copy.
  std::error_code ec;
  const auto old_size = fs::file_size(db_path, ec);
  const bool had_data = !ec && old_size > 0;
  auto db = store::Open(db_path.string());
  if (!db) return Fail(fmt::format("radaruv Ruro: could not open database: {}", db.error().message()));
  db_ = std::move(*db);
  if (had_data) dailyBackup();
  return {};
}

void App::Shutdown() {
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
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

}  // namespace ruro::app
