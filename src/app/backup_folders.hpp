// The backups folder on disk: one folder per backup in <data folder>/backups,
// holding the database copy and an assets folder with the pictures it names. A
// folder is written under a hidden temporary name (a PartialFolder) and renamed
// when whole, so the list never shows half a backup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_names.hpp"
#include "error/error.hpp"

namespace ruro::app {

// The backups in dir, newest first: the folders whose name parses and that hold a
// database copy; none when dir does not exist.
Result<std::vector<ListedBackup>> ScanBackups(const std::filesystem::path& dir);

// A backup's size: its database copy and its pictures.
std::int64_t BackupBytes(const std::filesystem::path& folder);

// Makes a rename in dir last through a power cut.
Result<void> SyncFolder(const std::filesystem::path& dir);

// Removes a folder being written unless it was kept.
struct PartialFolder {
  std::filesystem::path path;
  bool keep = false;
  ~PartialFolder();
};

// Copies the regular files directly in from into to (created when missing), each
// through a temporary file; nothing when from does not exist.
Result<void> CopyPictures(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the folders a crash or a kill left half written, except those named in
// spare (in use); failures only logged.
void RemovePartials(const std::filesystem::path& dir, const std::vector<std::string>& spare);

}  // namespace ruro::app
