// Backups of the school's data: one folder per backup in <data folder>/backups,
// named by local time and reason, holding the database copy and an assets folder
// with the pictures it names. A folder is written under a hidden temporary name
// and renamed when whole, so the list never shows half a backup.
#include <fmt/format.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/app.hpp"
#include "app/zip_files.hpp"
#include "base/gofmt.hpp"
#include "base/pending_file.hpp"
#include "base/utf8.hpp"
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

// A backup as one file: a zip of the database copy and the assets folder, named as in a backup folder.
const FileFilter kBackupFilter{"Backup (*.zip)", "*.zip"};
constexpr std::string_view kAssetsEntry = "assets/";
constexpr std::string_view kNotABackupFile = "This file is not a radaruv Ruro backup.";
constexpr std::string_view kDamagedFile = "The backup file is damaged";
// Far more than any school's data, far less than a disk: a zip bomb is refused, not unpacked.
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{2} << 30;
constexpr std::uint64_t kMaxEntries = 100000;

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
  if (auto r = platform::SyncFolder(platform::ToUtf8(dir)); !r)
    return Wrap(fmt::format("sync {}", Quote(platform::ToUtf8(dir))), r.error());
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

// Removes the folders a crash or a kill left half written, except those named in spare (in use);
// gathered first, as removing while listing may skip some.
void RemovePartials(const fs::path& dir, const std::vector<std::string>& spare) {
  std::vector<fs::path> partials;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::ToUtf8(it->path().filename());
    if (name.starts_with(kPartialPrefix) && !Contains(spare, name)) partials.push_back(it->path());
  }
  for (const auto& path : partials) {
    fs::remove_all(path, ec);
    if (ec) {
      fmt::print(stderr, "radaruv Ruro: could not remove the unfinished backup {}: {}\n",
                 Quote(platform::ToUtf8(path)), ec.message());
    }
  }
}

// Adds the file at path as the zip entry name, streamed in pieces: a database copy may be large.
Result<void> AddFileToZip(zipFile zip, const fs::path& path, const std::string& name) {
  auto in = platform::File::OpenRead(platform::ToUtf8(path));
  if (!in) return Wrap(fmt::format("read {}", Quote(platform::ToUtf8(path))), in.error());
  constexpr unsigned long kMadeByUnix = 3 << 8;
  constexpr unsigned long kUtf8Name = 1 << 11;
  int rc = zipOpenNewFileInZip4_64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   kMadeByUnix, kUtf8Name, 0);
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  std::string buffer(std::size_t{1} << 16, '\0');
  for (;;) {
    const auto n = in->Read(buffer.data(), buffer.size());
    if (!n) {
      zipCloseFileInZip(zip);
      return Wrap(fmt::format("read {}", Quote(platform::ToUtf8(path))), n.error());
    }
    if (*n == 0) break;
    rc = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(*n));
    if (rc != ZIP_OK) {
      zipCloseFileInZip(zip);
      return Fail(ZipError(rc));
    }
  }
  rc = zipCloseFileInZip(zip);
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  return {};
}

// The backup in folder as one zip at target, written whole or not at all.
Result<void> ZipBackup(const fs::path& folder, const std::string& target) {
  auto file = PendingFile::Create(target);
  if (!file) return Fail(file.error());
  zlib_filefunc64_def io = Utf8FileFunctions();
  zipFile zip = zipOpen2_64(file->temp_path().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) return Fail(fmt::format("create {}: cannot start the archive", Quote(target)));
  auto add_all = [&]() -> Result<void> {
    if (auto r = AddFileToZip(zip, folder / kDatabaseFile, kDatabaseFile); !r) return r;
    std::error_code ec;
    for (fs::directory_iterator it(folder / "assets", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind_ec;
      if (!it->is_regular_file(kind_ec)) continue;
      const std::string name = platform::ToUtf8(it->path().filename());
      if (auto r = AddFileToZip(zip, it->path(), std::string(kAssetsEntry) + name); !r) return r;
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return Fail(fmt::format("read {}: {}", Quote(platform::ToUtf8(folder / "assets")), ec.message()));
    }
    return {};
  };
  auto added = add_all();
  const int rc = zipClose(zip, nullptr);
  if (!added) return added;
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  return file->Commit();
}

// The path inside folder that a backup file's entry name unpacks to; nothing for a
// name a backup never holds (another file, a folder, a climbing or absolute path).
std::optional<fs::path> EntryPath(const fs::path& folder, std::string_view name) {
  if (name == kDatabaseFile) return folder / kDatabaseFile;
  if (!name.starts_with(kAssetsEntry) || !utf8::IsValid(name)) return std::nullopt;
  const std::string_view picture = name.substr(kAssetsEntry.size());
  // A plain file name: no folder, no drive, no hidden or climbing name, no control character.
  if (picture.empty() || picture.starts_with('.') ||
      picture.find_first_of("/\\:") != std::string_view::npos ||
      std::ranges::any_of(picture, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return std::nullopt;
  }
  return folder / "assets" / platform::FromUtf8(picture);
}

// Unpacks the backup file at path into folder, refusing whatever a backup never holds;
// the messages are the user's.
Result<void> UnpackBackup(const std::string& path, const fs::path& folder) {
  const auto damaged = [](std::string_view why) { return Fail(fmt::format("{}: {}.", kDamagedFile, why)); };
  zlib_filefunc64_def io = Utf8FileFunctions();
  unzFile zip = unzOpen2_64(path.c_str(), &io);
  if (zip == nullptr) {
    // A zip's first bytes with no readable index at its end: a file cut short.
    std::string head(4, '\0');
    auto in = platform::File::OpenRead(path);
    if (!in) return Fail(fmt::format("open {}: cannot be read", Quote(path)));
    const auto n = in->Read(head.data(), head.size());
    if (n && *n == 4 && head == "PK\x03\x04") return damaged("it is cut short or not a whole zip file");
    return Fail(std::string(kNotABackupFile));
  }
  struct Closer {
    unzFile zip;
    ~Closer() { unzClose(zip); }
  } closer{zip};

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return damaged("its index cannot be read");
  if (global.number_entry > kMaxEntries) return Fail(std::string(kNotABackupFile));
  std::error_code ec;
  fs::create_directory(folder / "assets", ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(folder / "assets")), ec.message()));

  bool has_database = false;
  std::uint64_t unpacked = 0;
  std::string buffer(std::size_t{1} << 16, '\0');
  for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
    if (rc != UNZ_OK) return damaged("its index cannot be read");
    unz_file_info64 info{};
    std::string name(1024, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
      return damaged("its index cannot be read");
    }
    name.resize(std::min<std::size_t>(info.size_filename, name.size()));
    if (name == kAssetsEntry) continue;  // the folder itself, as other zip programs list it
    const auto target = EntryPath(folder, name);
    // An encrypted entry, or one a name already took, is nothing this program wrote.
    if (!target || info.size_filename >= 1024 || (info.flag & 1u) != 0 || fs::exists(*target, ec)) {
      return Fail(std::string(kNotABackupFile));
    }
    if (info.uncompressed_size > kMaxUnpackedBytes - unpacked) return Fail(std::string(kNotABackupFile));
    has_database = has_database || name == kDatabaseFile;

    if (unzOpenCurrentFile(zip) != UNZ_OK) return damaged(fmt::format("{} cannot be unpacked", Quote(name)));
    auto out = platform::File::CreateNew(platform::ToUtf8(*target));
    if (!out) {
      unzCloseCurrentFile(zip);
      return Wrap(fmt::format("unpack {}", Quote(name)), out.error());
    }
    for (;;) {
      // The sizes the index gives are not trusted: the bytes actually inflated count.
      const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) {
        unzCloseCurrentFile(zip);
        return damaged(fmt::format("{} cannot be unpacked", Quote(name)));
      }
      if (n == 0) break;
      unpacked += static_cast<std::uint64_t>(n);
      if (unpacked > kMaxUnpackedBytes) {
        unzCloseCurrentFile(zip);
        return Fail(std::string(kNotABackupFile));
      }
      if (auto w = out->WriteAll(buffer.data(), static_cast<std::size_t>(n)); !w) {
        unzCloseCurrentFile(zip);
        return Wrap(fmt::format("unpack {}", Quote(name)), w.error());
      }
    }
    // The entry's checksum is compared here: altered bytes fail.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
      return damaged(fmt::format("{} does not unpack whole", Quote(name)));
    if (auto c = out->Close(); !c) return Wrap(fmt::format("unpack {}", Quote(name)), c.error());
  }
  if (!has_database) return Fail(std::string(kNotABackupFile));
  return {};
}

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
    if (auto r = writeBackup(kBeforeRestore, {name}); !r) {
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
      auto made = writeBackup(kByHand);
      if (!made) return Wrap("back up the data first", made.error());
      name = made->Name;
    } else {
      name = entries->front().info.Name;
    }
  }
  // The dialog waits on the user, so no backup waits on it.
  auto path = dialogs_.SaveFile({"Save a copy of the backup",
                                 fmt::format("radaruv Ruro backup {}.zip", name.substr(0, kStampLength)),
                                 {kBackupFilter}});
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
  return Fail(fmt::format("{}: {}.", kDamagedFile, RootCause(restored.error()).message()));
}

}  // namespace ruro::app
