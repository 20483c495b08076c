/*
 * Checks that a backup's name works as its own record: the time, the reason and a number can all
 * be read back from the text. ParseBackupName is tried on fixed strings and on what BackupName
 * writes, and LocalStamp must turn the parsed time back into the stamp. NewerFirst then orders
 * parsed names, while IsPlainBackupName is a looser gate that accepts names holding no time at
 * all.
 */
#include "app/backup_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ruro::app {
namespace {

TEST(BackupNames, ANameTellsItsTimeReasonAndNumber) {
  const struct {
    std::string name;
    std::optional<std::string> reason;  // nothing: not a backup's name
    // A name without a number counts as number 1, so rows that leave seq out expect 1.
    int seq = 1;
  } kCases[] = {
      {"2026-12-15 22-30-05 by hand", "by hand"},
      {"2026-12-15 22-30-05 first start of the day", "first start of the day"},
      {"2026-12-15 22-30-05 by hand (2)", "by hand", 2},
      {"2026-01-02 03-04-05 before promotion (12345)", "before promotion", 12345},
      // Not a number the program writes: part of the reason.
      {"2026-12-15 22-30-05 by hand (123456)", "by hand (123456)"},
      {"2026-12-15 22-30-05 by hand ()", "by hand ()"},
      {"2026-12-15 22-30-05 by hand (x)", "by hand (x)"},
      {"2026-12-15 22-30-05 (2)", "(2)"},
      {"2026-12-15 22-30-05 ", std::nullopt},
      {"2026-12-15 22-30-05", std::nullopt},
      {"2026-12-15 22:30:05 by hand", std::nullopt},
      {"2026-1x-15 22-30-05 by hand", std::nullopt},
      {"2026-12-15_22-30-05 by hand", std::nullopt},
      {".partial-2026-12-15 22-30-05 by hand", std::nullopt},
      {"notes", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseBackupName(c.name);
    // Stops unless both sides agree, so past the next line c.reason holds a value and may be
    // dereferenced.
    ASSERT_EQ(parsed.has_value(), c.reason.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->info.Name, c.name);
    EXPECT_EQ(parsed->info.Reason, *c.reason);
    EXPECT_EQ(parsed->seq, c.seq);
    EXPECT_EQ(parsed->stamp, c.name.substr(0, kStampLength));
    // When is the name's local time.
    EXPECT_EQ(LocalStamp(parsed->info.When), parsed->stamp);
  }
}

TEST(BackupNames, ANumberIsAddedFromTheSecondBackupOfASecondAndReadBack) {
  const std::string stamp = "2026-12-15 22-30-05";
  EXPECT_EQ(BackupName(stamp, "by hand", 1), "2026-12-15 22-30-05 by hand");
  EXPECT_EQ(BackupName(stamp, "by hand", 2), "2026-12-15 22-30-05 by hand (2)");
  for (int seq : {1, 2, 10}) {
    const auto parsed = ParseBackupName(BackupName(stamp, "before restore", seq));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->info.Reason, "before restore");
    EXPECT_EQ(parsed->seq, seq);
  }
  // The copy's name keeps the stamp alone: reason and number are both dropped.
  EXPECT_EQ(BackupCopyName("2026-12-15 22-30-05 by hand (2)"), "radaruv Ruro backup 2026-12-15 22-30-05.zip");
}

TEST(BackupNames, TheListIsNewestFirstWithLaterNumbersFirstWithinASecond) {
  const std::vector<std::string> newest_first = {
      "2026-12-16 08-00-00 first start of the day", "2026-12-15 22-30-05 by hand (10)",
      "2026-12-15 22-30-05 before restore (2)",     "2026-12-15 22-30-05 by hand",
      "2026-12-15 22-30-05 before promotion",       "2025-12-31 23-59-59 by hand",
  };
  std::vector<ListedBackup> listed;
  // Added oldest first, so the sort has to move them for the test to pass.
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it)
    listed.push_back(*ParseBackupName(*it));
  // Within one second the numbers run 10, 2, 1. Two names share number 1, and there "by hand"
  // comes before "before promotion", so the comparison has to settle ties beyond stamp and number;
  // the sort itself is not stable.
  std::ranges::sort(listed, NewerFirst);
  std::vector<std::string> names;
  for (const auto& b : listed) names.push_back(b.info.Name);
  EXPECT_EQ(names, newest_first);
}

TEST(BackupNames, OnlyAPlainNameCanBeLookedUp) {
  // Two dots are refused even inside a name, as in "a..b", which would not climb anywhere.
  const struct {
    std::string name;
    bool plain;
  } kCases[] = {
      {"2020-01-01 00-00-00 by hand", true},
      {"anything plain", true},
      {"", false},
      {"..", false},
      {"../radaruv-ruro.db", false},
      {"a..b", false},
      {"a/b", false},
      {"a\\b", false},
      {"/home/x/backups/2020-01-01 00-00-00 by hand", false},
      {".partial-2020-01-01 00-00-00 by hand", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsPlainBackupName(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace ruro::app
