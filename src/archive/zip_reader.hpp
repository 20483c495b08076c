// A ZIP archive read with the care a file from elsewhere needs: what it unpacks is
// bounded by the caller's own limits, counting the bytes actually inflated (the
// sizes an archive declares are not trusted), every entry's checksum is compared,
// and an archive unpacked into a folder writes only inside it.
// A failure says what went wrong and with which entry, and each caller words it
// for its own user (a teacher's workbook, a backup file). One reader per thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ruro::archive {

// What an archive may unpack to, its entries together.
struct Limits {
  std::uint64_t max_bytes = 0;
  std::uint64_t max_entries = std::numeric_limits<std::uint64_t>::max();
};

enum class Problem {
  kNotAZip,          // no archive's index was found: another kind of file, or one cut short
  kIndexUnreadable,  // the index is there but cannot be read
  kTooManyEntries,   // over the limit's count of entries
  kMissing,          // no entry of that name
  kEncrypted,        // the entry is protected by a password
  kEntryUnreadable,  // the entry cannot be opened
  kInflateFailed,    // its bytes do not inflate
  kChecksum,         // they inflate, but not to what was written
  kTooLarge,         // the entries would unpack to more than the limit
  kNameRefused,      // the name leaves the folder, or the caller does not take it
  kNameTaken,        // a file of that name is already in the folder
  kCannotWrite,      // the unpacked file cannot be written
};

struct Failure {
  Problem problem = Problem::kNotAZip;
  std::string entry;   // the entry's name, when the failure is one entry's
  std::string reason;  // the system's words, for kCannotWrite
};

template <class T>
using Checked = std::expected<T, Failure>;

class ZipReader {
 public:
  // The archive at path (a UTF-8 name).
  static Checked<ZipReader> Open(const std::string& path, Limits limits);
  // The archive held in bytes, which must outlive the reader.
  static Checked<ZipReader> OpenBytes(std::string_view bytes, Limits limits);

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&& other) noexcept;
  ~ZipReader();

  bool Has(const std::string& name);
  // The entry's bytes, counted against the limit with everything read before.
  Checked<std::string> Read(const std::string& name);

  // Unpacks every entry into folder, which exists: a folder's entry (its name ends
  // in '/') as a folder, a file's as a new file, its missing folders made. Only
  // names that stay inside and that accept takes (as they stand in the archive)
  // are unpacked; the first other one stops it. Gives the file entries' names.
  using Accept = std::function<bool(std::string_view name)>;
  Checked<std::vector<std::string>> UnpackInto(const std::string& folder, const Accept& accept);

 private:
  struct State;
  explicit ZipReader(std::unique_ptr<State> state);
  static Checked<ZipReader> Start(std::unique_ptr<State> state, const void* name);
  std::unique_ptr<State> state_;
};

}  // namespace ruro::archive
