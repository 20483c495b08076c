#include "app/backup_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "app/app.hpp"
#include "archive/zip_reader.hpp"
#include "archive/zip_writer.hpp"
#include "base/gofmt.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssetsEntry = "assets/";
// Far more than any school's data, far less than a disk: a zip bomb is refused, not unpacked.
constexpr archive::Limits kBackupLimits{.max_bytes = std::uint64_t{2} << 30, .max_entries = 100000};

std::unexpected<Error> Damaged(std::string_view why) {
  return Fail(fmt::format("{}: {}.", kDamagedBackupFile, why));
}

// An entry a backup holds: the database copy, the assets folder, a picture in it
// under a plain name (no folder, not hidden).
bool IsBackupEntry(std::string_view name) {
  if (name == kDatabaseFile || name == kAssetsEntry) return true;
  if (!name.starts_with(kAssetsEntry)) return false;
  const std::string_view picture = name.substr(kAssetsEntry.size());
  return !picture.starts_with('.') && picture.find('/') == std::string_view::npos;
}

// Why the archive refused, in the user's words: whatever a backup of ours never
// holds is not one; what does not unpack is damaged.
std::unexpected<Error> Refused(const archive::Failure& failure) {
  const std::string entry = Quote(failure.entry);
  switch (failure.problem) {
    case archive::Problem::kIndexUnreadable:
      return Damaged("its index cannot be read");
    case archive::Problem::kEntryUnreadable:
    case archive::Problem::kInflateFailed:
      return Damaged(fmt::format("{} cannot be unpacked", entry));
    case archive::Problem::kChecksum:
      return Damaged(fmt::format("{} does not unpack whole", entry));
    case archive::Problem::kCannotWrite:
      return Fail(fmt::format("unpack {}: {}", entry, failure.reason));
    default:
      return Fail(std::string(kNotABackupFile));
  }
}

// The file at path is no zip: one that starts as a zip but has no readable index at its end is cut short.
std::unexpected<Error> NotAZip(const std::string& path) {
  std::string head(4, '\0');
  auto in = platform::File::OpenRead(path);
  if (!in) return Fail(fmt::format("open {}: cannot be read", Quote(path)));
  const auto n = in->Read(head.data(), head.size());
  if (n && *n == 4 && head == "PK\x03\x04") return Damaged("it is cut short or not a whole zip file");
  return Fail(std::string(kNotABackupFile));
}

}  // namespace

Result<void> ZipBackup(const fs::path& folder, const std::string& target) {
  auto zip = archive::ZipWriter::Create(target);
  if (!zip) return Fail(zip.error());
  if (auto r = zip->AddFile(kDatabaseFile, platform::ToUtf8(folder / kDatabaseFile)); !r) return r;
  std::error_code ec;
  for (fs::directory_iterator it(folder / "assets", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec)) continue;
    const std::string name = platform::ToUtf8(it->path().filename());
    if (auto r = zip->AddFile(std::string(kAssetsEntry) + name, platform::ToUtf8(it->path())); !r) return r;
  }
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Fail(fmt::format("read {}: {}", Quote(platform::ToUtf8(folder / "assets")), ec.message()));
  }
  return zip->Commit();
}

Result<void> UnpackBackup(const std::string& path, const fs::path& folder) {
  auto zip = archive::ZipReader::Open(path, kBackupLimits);
  if (!zip) {
    if (zip.error().problem == archive::Problem::kNotAZip) return NotAZip(path);
    return Refused(zip.error());
  }
  std::error_code ec;
  fs::create_directory(folder / "assets", ec);
  if (ec) return Fail(fmt::format("create {}: {}", Quote(platform::ToUtf8(folder / "assets")), ec.message()));
  auto unpacked = zip->UnpackInto(platform::ToUtf8(folder), IsBackupEntry);
  if (!unpacked) return Refused(unpacked.error());
  if (std::ranges::find(*unpacked, kDatabaseFile) == unpacked->end())
    return Fail(std::string(kNotABackupFile));
  return {};
}

}  // namespace ruro::app
