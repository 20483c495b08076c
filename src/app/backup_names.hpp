// The names of backups. A backup's folder is named by the local time it was made
// and its reason ("2026-12-15 22-30-05 by hand"; "... by hand (2)" for a later one
// within the same second), which is all the list knows of when and why. Pure but
// for the time zone the names' local times are read in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "base/time_text.hpp"

namespace ruro::app {

inline constexpr std::string_view kDailyBackup = "first start of the day";
inline constexpr std::string_view kBackupByHand = "by hand";
inline constexpr std::string_view kBackupBeforeRestore = "before restore";
// Folders being written; never listed, and removed when found later (a crash left them).
inline constexpr std::string_view kPartialPrefix = ".partial-";
// "2026-12-15 22-30-05": the local time at the start of a name.
inline constexpr std::size_t kStampLength = 19;

// A listed backup with what orders it: the name's time, then its sequence number.
struct ListedBackup {
  BackupInfo info;
  std::string stamp;
  int seq = 1;
};

// t's local time as a name starts with it.
std::string LocalStamp(const Timestamp& t);
// The name of the seq-th backup of the second stamp: the number shows from 2 on.
std::string BackupName(std::string_view stamp, std::string_view reason, int seq);
// What a folder's name tells (Size left 0); nothing for a name that is not a backup's.
std::optional<ListedBackup> ParseBackupName(std::string_view name);
// The list's order: newest first, a later number of the same second before an earlier.
bool NewerFirst(const ListedBackup& a, const ListedBackup& b);
// A name that can only be looked up in the list: never a path, nor one that climbs
// out of the backups folder or names a folder being written.
bool IsPlainBackupName(std::string_view name);
// The file name a copy of the backup is offered under.
std::string BackupCopyName(std::string_view name);
// Whether names holds name.
bool IsNamedIn(const std::vector<std::string>& names, std::string_view name);

}  // namespace ruro::app
