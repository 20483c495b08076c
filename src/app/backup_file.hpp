// A backup as one file to keep off the computer: a zip of the database copy and
// the assets folder, its entries named as in a backup folder. One read from
// elsewhere is unpacked only when it holds nothing a backup never does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace ruro::app {

// The user's words for a file refused.
inline constexpr std::string_view kNotABackupFile = "This file is not a radaruv Ruro backup.";
inline constexpr std::string_view kDamagedBackupFile = "The backup file is damaged";

// The backup in folder as one zip at target, written whole or not at all.
Result<void> ZipBackup(const std::filesystem::path& folder, const std::string& target);

// Unpacks the backup file at path into folder (which exists), refusing whatever a
// backup never holds; the messages are the user's.
Result<void> UnpackBackup(const std::string& path, const std::filesystem::path& folder);

}  // namespace ruro::app
