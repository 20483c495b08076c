// Backups of the school's data: one folder per backup in <data folder>/backups,
// named by local time and reason, holding the database copy and an assets folder
// with the pictures it names. A folder is written under a hidden temporary name
// and renamed when whole, so the list never shows half a backup.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/app.hpp"
#include "base/gofmt.hpp"
#include "platform/files.hpp"
#include "platform/local_time.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeptBackups = 30;
constexpr std::string_view kDaily = "first start of the day";
constexpr std::string_view kByHand = "by hand";
constexpr std::string_view kBeforeRestore = "before restore";
// Folders being written; never listed, and removed when found later (a crash left them).
constexpr std::string_view kPartialPrefix = ".partial-";
// "2026-12-15 22-30-05": the local time at the start of a name.
constexpr std::size_t kStampLength = 19;

// A listed backup with what orders it: the name's time, then its sequence number
// (a later backup within the same second is named "... (2)").
struct Entry {
  BackupInfo info;
  std::string stamp;
  int seq = 1;
};

std::string LocalStamp(const Timestamp& t) {
  const std::tm local = platform::ToLocalTime(static_cast<std::time_t>(t.seconds)).fields;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

// The Entry a folder name describes: "YYYY-MM-DD HH-MM-SS reason", the reason
// perhaps followed by " (N)"; nothing for any other name.
std::optional<Entry> ParseName(std::string_view name) {
  constexpr std::string_view kPattern = "0000-00-00 00-00-00 ";
  if (name.size() <= kPattern.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (kPattern[i] == '0' ? !digit : name[i] != kPattern[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t len) {
    int n = 0;
    for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (name[i] - '0');
    return n;
  };
  tm local{};
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(5, 2) - 1;
  local.tm_mday = number(8, 2);
  local.tm_hour = number(11, 2);
  local.tm_min = number(14, 2);
  local.tm_sec = number(17, 2);
  local.tm_isdst = -1;
  const std::time_t secs = platform::FromLocalTime(local);
  if (secs == static_cast<std::time_t>(-1)) return std::nullopt;
  const platform::LocalTime clock = platform::ToLocalTime(secs);

  Entry e;
  e.stamp = std::string(name.substr(0, kStampLength));
  std::string_view reason = name.substr(kPattern.size());
  if (const std::size_t open = reason.rfind(" ("); open != std::string_view::npos && reason.ends_with(')')) {
    const std::string_view digits = reason.substr(open + 2, reason.size() - open - 3);
    if (!digits.empty() && digits.size() < 6 && std::ranges::all_of(digits, [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      e.seq = std::stoi(std::string(digits));
      reason = reason.substr(0, open);
    }
  }
  e.info.Name = std::string(name);
  e.info.Reason = std::string(reason);
  e.info.When = Timestamp{static_cast<std::int64_t>(secs), 0, clock.offset, clock.zone};
  return e;
}

// The bytes of the regular files directly in dir; 0 when it does not exist.
std::int64_t FolderBytes(const fs::path& dir) {
  std::int64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const auto size = it->file_size(size_ec);
      if (!size_ec) total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

// A backup's size: its database copy and its pictures.
std::int64_t BackupBytes(const fs::path& folder) {
  return FolderBytes(folder) + FolderBytes(folder / "assets");
}

// The backups in dir, newest first: the folders whose name parses and that hold a database copy.
Result<std::vector<Entry>> ScanBackups(const fs::path& dir) {
  std::vector<Entry> entries;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec)) continue;
    auto entry = ParseName(platform::ToUtf8(it->path().filename()));
    if (!entry) continue;
    const fs::path copy = it->path() / kDatabaseFile;
    if (!fs::is_regular_file(copy, kind_ec)) continue;
    entry->info.Size = BackupBytes(it->path());
    entries.push_back(std::move(*entry));
  }
  if (ec)
    return Fail(fmt::format("read the backups folder {}: {}", Quote(platform::ToUtf8(dir)), ec.message()));
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    if (a.stamp != b.stamp) return a.stamp > b.stamp;
    if (a.seq != b.seq) return a.seq > b.seq;
    return a.info.Name > b.info.Name;
  });
  return entries;
}

// Makes a rename in dir last through a power cut.
Result<void> SyncFolder(const fs::path& dir) {
  if (const int err = platform::SyncFolder(platform::ToUtf8(dir)); err != 0)
    return Fail(fmt::format("sync {}: {}", Quote(platform::ToUtf8(dir)), platform::ErrorText(err)));
  return {};
}

// Removes a folder being written unless it was kept.
struct PartialFolder {
  fs::path path;
  bool keep = false;
  ~PartialFolder() {
    std::error_code ec;
    if (!keep) fs::remove_all(path, ec);
  }
};

// Copies the regular files directly in from into to (created when missing), each through a temporary file.
Result<void> CopyPictures(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(from, ec)) return {};
  fs::create_directories(to, ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(to)), ec.message()));
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
    const fs::path name = it->path().filename();
    if (auto r = copyFile(platform::ToUtf8(it->path()), platform::ToUtf8(to / name)); !r) {
      return Wrap(fmt::format("copy picture {}", Quote(platform::ToUtf8(name))), r.error());
    }
  }
  if (ec) return Fail(fmt::format("read {}: {}", Quote(platform::ToUtf8(from)), ec.message()));
  return {};
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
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
  return backUp(kByHand);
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
  auto name_for = [&](int n) {
    return n <= 1 ? fmt::format("{} {}", stamp, reason) : fmt::format("{} {} ({})", stamp, reason, n);
  };
  std::string name = name_for(++seq);
  while (fs::exists(dir / platform::FromUtf8(name), ec)) name = name_for(++seq);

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

  BackupInfo made = ParseName(name)->info;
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
      std::ranges::count_if(*entries, [&](const Entry& e) { return Contains(spare, e.info.Name); }));
  for (const auto& e : *entries) {
    if (Contains(spare, e.info.Name)) continue;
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
  // Folders a crash left half written; gathered first, as removing while listing may skip some.
  std::vector<fs::path> partials;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (platform::ToUtf8(it->path().filename()).starts_with(kPartialPrefix)) partials.push_back(it->path());
  }
  for (const auto& path : partials) fs::remove_all(path, ec);
}

void App::dailyBackup() {
  auto failed = [](const Error& error) {
    fmt::print(stderr, "radaruv Ruro: the daily backup failed: {}\n", error.message());
  };
  std::lock_guard lock(backups_mu_);
  auto entries = ScanBackups(platform::FromUtf8(app_data_dir_) / "backups");
  if (!entries) return failed(entries.error());
  const std::string today = LocalStamp(Now()).substr(0, 10);
  if (std::ranges::any_of(
          *entries, [&](const Entry& e) { return e.info.Reason == kDaily && e.stamp.starts_with(today); })) {
    return;
  }
  if (auto made = writeBackup(kDaily); !made) failed(made.error());
}

Result<void> App::RestoreBackup(std::string name) {
  // Only a name from the list: never a path, nor one that climbs out of the backups folder.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos || name.starts_with('.')) {
    return Fail(fmt::format("invalid backup name {}", Quote(name)));
  }
  std::lock_guard lock(backups_mu_);
  const fs::path dir = platform::FromUtf8(app_data_dir_) / "backups";
  auto entries = ScanBackups(dir);
  if (!entries) return Fail(entries.error());
  if (!std::ranges::any_of(*entries, [&](const Entry& e) { return e.info.Name == name; })) {
    return Fail(fmt::format("no such backup {}", Quote(name)));
  }
  const std::string phrase = fmt::format("restore backup {}", Quote(name));
  const fs::path folder = dir / platform::FromUtf8(name);
  const std::string copy = platform::ToUtf8(folder / kDatabaseFile);

  // The current data is backed up only once the copy passed its checks, so a refused copy leaves no trace.
  auto back_up_current = [&]() -> Result<void> {
    if (auto r = writeBackup(kBeforeRestore, {name}); !r) {
      return Wrap("could not back up the current data first", r.error());
    }
    return {};
  };
  if (auto r = db_->RestoreFrom(copy, back_up_current); !r) return Wrap(phrase, r.error());
  if (auto r = CopyPictures(folder / "assets", platform::FromUtf8(app_data_dir_) / "assets"); !r) {
    return Wrap(fmt::format("{}: the data is back but not every picture", phrase), r.error());
  }
  return {};
}

}  // namespace ruro::app
