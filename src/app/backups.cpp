// The App's backup operations: listing, backing up (by hand, before promotion or
// a restore, at the first start of a day), keeping the newest, restoring from the
// list or from a backup saved as one file, and saving one as a file.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/app.hpp"
#include "app/backup_file.hpp"
#include "app/backup_folders.hpp"
#include "app/backup_names.hpp"
#include "base/gofmt.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeptBackups = 30;
const FileFilter kBackupFilter{"Backup (*.zip)", "*.zip"};

// The innermost cause of error: the plain reason, without the steps around it.
const Error& RootCause(const Error& error) {
  const Error* e = &error;
  while (e->cause() != nullptr) e = e->cause();
  return *e;
}

}  // namespace

Result<std::vector<BackupInfo>> App::ListBackups() {
  std::lock_guard lock(backups_mu_);
  auto entries = ScanBackups(platform::FromUtf8(app_data_dir_) / "backups");
  if (!entries) return Fail(entries.error());
  std::vector<BackupInfo> list;
  for (auto& e : *entries) list.push_back(std::move(e.info));
  return list;
}

Result<BackupInfo> App::BackUpNow() {
  return backUp(kBackupByHand);
}

Result<BackupInfo> App::backUp(std::string_view reason) {
  std::lock_guard lock(backups_mu_);
  return writeBackup(reason);
}

Result<BackupInfo> App::writeBackup(std::string_view reason, const std::vector<std::string>& spare) {
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    return Fail(fmt::format("create the backups folder {}: {}", Quote(platform::ToUtf8(dir)),
                            ec ? ec.message() : "a file of that name is in the way"));
  }

  // A later backup within the same second, of any reason, gets the next number, which orders the list.
  const std::string stamp = LocalStamp(Now());
  auto entries = ScanBackups(dir);
  if (!entries) return Fail(entries.error());
  int seq = 0;
  for (const auto& e : *entries) {
    if (e.stamp == stamp) seq = std::max(seq, e.seq);
  }
  std::string name = BackupName(stamp, reason, ++seq);
  while (fs::exists(dir / platform::FromUtf8(name), ec)) name = BackupName(stamp, reason, ++seq);

  PartialFolder partial{dir / platform::FromUtf8(std::string(kPartialPrefix) + name)};
  fs::remove_all(partial.path, ec);
  fs::create_directory(partial.path, ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(partial.path)), ec.message()));

  const fs::path copy = partial.path / kDatabaseFile;
  if (auto r = db_->BackupTo(platform::ToUtf8(copy)); !r) return Fail(r.error());

  // Pictures are stored by path; only those in the assets folder are the program's to copy and put back.
  auto pictures = store::PicturePaths(platform::ToUtf8(copy));
  if (!pictures) return Fail(pictures.error());
  const fs::path assets = platform::FromUtf8(app_data_dir_) / "assets";
  for (const auto& picture : *pictures) {
    const fs::path path = platform::FromUtf8(picture);
    std::error_code pic_ec;
    if (!fs::equivalent(path.parent_path(), assets, pic_ec) || !fs::is_regular_file(path, pic_ec)) continue;
    fs::create_directory(partial.path / "assets", pic_ec);
    if (auto r = copyFile(picture, platform::ToUtf8(partial.path / "assets" / path.filename())); !r) {
      return Wrap(fmt::format("copy picture {}", Quote(picture)), r.error());
    }
  }

  fs::rename(partial.path, dir / platform::FromUtf8(name), ec);
  if (ec) return Fail(fmt::format("name the backup {}: {}", Quote(name), ec.message()));
  partial.keep = true;
  if (auto r = SyncFolder(dir); !r) return Fail(r.error());

  std::vector<std::string> kept = spare;
  kept.push_back(name);
  pruneBackups(kept);

  BackupInfo made = ParseBackupName(name)->info;
  made.Size = BackupBytes(dir / platform::FromUtf8(name));
  return made;
}

void App::pruneBackups(const std::vector<std::string>& spare) {
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  auto entries = ScanBackups(dir);
  if (!entries) {
    fmt::print(stderr, "radaruv Ruro: old backups not removed: {}\n", entries.error().message());
    return;
  }
  // The spared count first, so a clock set back (a new backup named older than the
  // rest) still keeps the new one and removes the oldest others.
  auto kept = static_cast<std::size_t>(
      std::ranges::count_if(*entries, [&](const ListedBackup& e) { return IsNamedIn(spare, e.info.Name); }));
  for (const auto& e : *entries) {
    if (IsNamedIn(spare, e.info.Name)) continue;
    if (kept < kKeptBackups) {
      ++kept;
      continue;
    }
    std::error_code ec;
    fs::remove_all(dir / platform::FromUtf8(e.info.Name), ec);
    if (ec) {
      fmt::print(stderr, "radaruv Ruro: could not remove old backup {}: {}\n", Quote(e.info.Name),
                 ec.message());
    }
  }
  RemovePartials(dir, spare);
}

void App::dailyBackup() {
  auto failed = [](const Error& error) {
    fmt::print(stderr, "radaruv Ruro: the daily backup failed: {}\n", error.message());
  };
  std::lock_guard lock(backups_mu_);
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  // A backup cut off by a kill left a folder as large as the database; nothing is writing one now.
  RemovePartials(dir, {});
  auto entries = ScanBackups(dir);
  if (!entries) return failed(entries.error());
  const std::string today = LocalStamp(Now()).substr(0, 10);
  if (std::ranges::any_of(*entries, [&](const ListedBackup& e) {
        return e.info.Reason == kDailyBackup && e.stamp.starts_with(today);
      })) {
    return;
  }
  if (auto made = writeBackup(kDailyBackup); !made) failed(made.error());
}

Result<void> App::RestoreBackup(std::string name) {
  // Only a name from the list: never a path, nor one that climbs out of the backups folder.
  if (!IsPlainBackupName(name)) {
    return Fail(fmt::format("invalid backup name {}", Quote(name)));
  }
  std::lock_guard lock(backups_mu_);
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  auto entries = ScanBackups(dir);
  if (!entries) return Fail(entries.error());
  if (!std::ranges::any_of(*entries, [&](const ListedBackup& e) { return e.info.Name == name; })) {
    return Fail(fmt::format("no such backup {}", Quote(name)));
  }
  bool checked = false;
  if (auto r = restoreFolder(platform::ToUtf8(dir / platform::FromUtf8(name)), name, checked); !r) {
    return Wrap(fmt::format("restore backup {}", Quote(name)), r.error());
  }
  return {};
}

Result<void> App::restoreFolder(const std::string& folder_path, const std::string& name, bool& checked) {
  const fs::path folder = platform::FromUtf8(folder_path);
  // The current data is backed up only once the copy passed its checks, so a refused copy leaves no trace.
  auto back_up_current = [&]() -> Result<void> {
    checked = true;
    if (auto r = writeBackup(kBackupBeforeRestore, {name}); !r) {
      return Wrap("could not back up the current data first", r.error());
    }
    return {};
  };
  if (auto r = db_->RestoreFrom(platform::ToUtf8(folder / kDatabaseFile), back_up_current); !r) {
    return Fail(r.error());
  }
  if (auto r = CopyPictures(folder / "assets", platform::FromUtf8(app_data_dir_) / "assets"); !r) {
    return Wrap("the data is back but not every picture", r.error());
  }
  return {};
}

Result<std::string> App::SaveBackupCopy() {
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  std::string name;
  {
    std::lock_guard lock(backups_mu_);
    auto entries = ScanBackups(dir);
    if (!entries) return Fail(entries.error());
    if (entries->empty()) {
      auto made = writeBackup(kBackupByHand);
      if (!made) return Wrap("back up the data first", made.error());
      name = made->Name;
    } else {
      name = entries->front().info.Name;
    }
  }
  // The dialog waits on the user, so no backup waits on it.
  auto path = dialogs_.SaveFile({"Save a copy of the backup", BackupCopyName(name), {kBackupFilter}});
  if (!path) return Fail(path.error());
  if (path->empty()) return std::string();
  std::lock_guard lock(backups_mu_);
  const fs::path folder = dir / platform::FromUtf8(name);
  std::error_code ec;
  if (!fs::is_regular_file(folder / kDatabaseFile, ec)) {
    return Fail(fmt::format("save a copy of backup {}: it was removed meanwhile", Quote(name)));
  }
  if (auto r = ZipBackup(folder, *path); !r) {
    return Wrap(fmt::format("save a copy of backup {}", Quote(name)), r.error());
  }
  return path;
}

Result<void> App::RestoreBackupFromFile() {
  auto file = dialogs_.OpenFile({"Restore from a backup file", {kBackupFilter}});
  if (!file) return Fail(file.error());
  if (file->empty()) return {};

  std::lock_guard lock(backups_mu_);
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Unpacked beside the backups, so a kill halfway leaves only a folder the next start removes.
  const std::string name = fmt::format("{}{} from a file", kPartialPrefix, LocalStamp(Now()));
  PartialFolder partial{dir / platform::FromUtf8(name)};
  fs::remove_all(partial.path, ec);
  fs::create_directory(partial.path, ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(partial.path)), ec.message()));
  if (auto r = UnpackBackup(*file, partial.path); !r) return Fail(r.error());

  bool checked = false;
  auto restored = restoreFolder(platform::ToUtf8(partial.path), name, checked);
  if (restored) return {};
  if (checked) return Wrap("restore from the backup file", restored.error());
  // Refused by the database checks: nothing was changed.
  if (restored.error().Contains("not a radaruv Ruro database")) return Fail(std::string(kNotABackupFile));
  return Fail(fmt::format("{}: {}.", kDamagedBackupFile, RootCause(restored.error()).message()));
}

}  // namespace ruro::app
