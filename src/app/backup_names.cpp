/*
 * Builds backup folder names from a time, a reason and a number, and reads them back into a record
 * that can be sorted. LocalStamp makes the first 19 characters, BackupName adds the rest, and
 * ParseBackupName undoes both. The strftime format, kPattern and kStampLength describe the same
 * layout, so they must change together.
 */
#include "app/backup_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/local_time.hpp"

namespace ruro::app {

std::string LocalStamp(const Timestamp& t) {
  const std::tm local = platform::ToLocalTime(static_cast<std::time_t>(t.seconds)).fields;
  char text[32];
  // Zero-padded fields, largest first, make text order the same as time order, which NewerFirst
  // relies on.
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

std::string BackupName(std::string_view stamp, std::string_view reason, int seq) {
  return seq <= 1 ? fmt::format("{} {}", stamp, reason) : fmt::format("{} {} ({})", stamp, reason, seq);
}

// "YYYY-MM-DD HH-MM-SS reason", the reason perhaps followed by " (N)".
std::optional<ListedBackup> ParseBackupName(std::string_view name) {
  constexpr std::string_view kPattern = "0000-00-00 00-00-00 ";
  // Demands at least one character of reason, and keeps every index below within the name.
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
  // tm counts years from 1900 and months from 0, so "2026-12" gives 126 and 11.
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

  ListedBackup e;
  e.stamp = std::string(name.substr(0, kStampLength));
  std::string_view reason = name.substr(kPattern.size());
  // In "by hand (2)" open is 7 and the size 11, so digits is the 11 - 7 - 3 = 1 character at 9.
  if (const std::size_t open = reason.rfind(" ("); open != std::string_view::npos && reason.ends_with(')')) {
    const std::string_view digits = reason.substr(open + 2, reason.size() - open - 3);
    // At most five digits, so stoi cannot overflow; a reason ending in "(old)" stays whole with
    // seq 1.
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

bool NewerFirst(const ListedBackup& a, const ListedBackup& b) {
  if (a.stamp != b.stamp) return a.stamp > b.stamp;
  // Compared as numbers, so "(10)" comes before "(2)".
  if (a.seq != b.seq) return a.seq > b.seq;
  return a.info.Name > b.info.Name;
}

bool IsPlainBackupName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos && !name.starts_with('.');
}

std::string BackupCopyName(std::string_view name) {
  // The reason and number are dropped, so backups of the same second are offered the same file
  // name.
  return fmt::format("radaruv Ruro backup {}.zip", name.substr(0, kStampLength));
}

bool IsNamedIn(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace ruro::app
