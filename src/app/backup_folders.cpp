/*
 * Lists, measures, copies and tidies backup folders on disk. A scan keeps the directories that
 * parse as backups and hold a database copy, sizes each and sorts them. Listing loops use the
 * error_code forms, so a failed read ends the loop and is seen afterwards in ec; a separate code
 * for each entry keeps one odd entry from ending the listing.
 */
#include "app/backup_folders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "base/gofmt.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

// The bytes of the regular files directly in dir; 0 when it does not exist.
std::int64_t FolderBytes(const fs::path& dir) {
  // An entry whose size cannot be read adds nothing, and a listing that fails midway gives the
  // total so far.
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

}  // namespace

std::int64_t BackupBytes(const fs::path& folder) {
  // FolderBytes does not descend, so assets is added apart: a 4096-byte copy and two 1000-byte
  // pictures give 6096.
  return FolderBytes(folder) + FolderBytes(folder / "assets");
}

Result<std::vector<ListedBackup>> ScanBackups(const fs::path& dir) {
  std::vector<ListedBackup> entries;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec)) continue;
    auto entry = ParseBackupName(platform::ToUtf8(it->path().filename()));
    if (!entry) continue;
    const fs::path copy = it->path() / kDatabaseFile;
    // Without its database copy a folder is left off the list, not reported as an error.
    if (!fs::is_regular_file(copy, kind_ec)) continue;
    entry->info.Size = BackupBytes(it->path());
    entries.push_back(std::move(*entry));
  }
  if (ec)
    return Fail(fmt::format("read the backups folder {}: {}", Quote(platform::ToUtf8(dir)), ec.message()));
  std::ranges::sort(entries, NewerFirst);
  return entries;
}

Result<void> SyncFolder(const fs::path& dir) {
  if (auto r = platform::SyncFolder(platform::ToUtf8(dir)); !r)
    return Wrap(fmt::format("sync {}", Quote(platform::ToUtf8(dir))), r.error());
  return {};
}

PartialFolder::~PartialFolder() {
  std::error_code ec;
  // A destructor has no way to return an error, so a failed removal is dropped. The owner sets
  // keep once the folder must outlive this object.
  if (!keep) fs::remove_all(path, ec);
}

Result<void> CopyPictures(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(from, ec)) return {};
  fs::create_directories(to, ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(to)), ec.message()));
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // is_regular_file follows links, so links are ruled out first; otherwise a link to a file
    // would be copied as a picture.
    if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
    const fs::path name = it->path().filename();
    // The first failure stops the copying, and pictures already copied stay in the target folder.
    if (auto r = copyFile(platform::ToUtf8(it->path()), platform::ToUtf8(to / name)); !r) {
      return Wrap(fmt::format("copy picture {}", Quote(platform::ToUtf8(name))), r.error());
    }
  }
  if (ec) return Fail(fmt::format("read {}: {}", Quote(platform::ToUtf8(from)), ec.message()));
  return {};
}

void RemovePartials(const fs::path& dir, const std::vector<std::string>& spare) {
  // Gathered first, as removing while listing may skip some.
  std::vector<fs::path> partials;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::ToUtf8(it->path().filename());
    if (name.starts_with(kPartialPrefix) && !IsNamedIn(spare, name)) partials.push_back(it->path());
  }
  for (const auto& path : partials) {
    // remove_all resets ec on each call, so one failure is logged and the remaining folders are
    // still tried.
    fs::remove_all(path, ec);
    if (ec) {
      fmt::print(stderr, "radaruv Ruro: could not remove the unfinished backup {}: {}\n",
                 Quote(platform::ToUtf8(path)), ec.message());
    }
  }
}

}  // namespace ruro::app
