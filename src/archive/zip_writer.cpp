/*
 * Runs a minizip handle over the temporary path of a PendingFile, both kept in one State that
 * moves with the writer. Create opens the handle, then each entry goes through BeginEntry, Write
 * and EndEntry in that order, or through AddFile, which makes the same round for a file on disk.
 * Commit comes last: it gives up the handle, so no entry can follow it.
 */
#include "archive/zip_writer.hpp"

#include <fmt/format.h>
#include <minizip/zip.h>

#include <algorithm>

#include "archive/file_functions.hpp"
#include "base/gofmt.hpp"
#include "base/pending_file.hpp"
#include "platform/files.hpp"

namespace ruro::archive {

using detail::ZipError;

struct ZipWriter::State {
  explicit State(PendingFile pending) : file(std::move(pending)) {}
  // Closes an uncommitted archive before the members are destroyed, so minizip has let go of the
  // temporary file by the time PendingFile removes it.
  ~State() {
    if (zip != nullptr) zipClose(zip, nullptr);
  }
  PendingFile file;
  zipFile zip = nullptr;
};

// These members are defined here because unique_ptr needs the complete State to destroy it.
ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&& other) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::Create(const std::string& target) {
  auto file = PendingFile::Create(target);
  if (!file) return Fail(file.error());
  auto state = std::make_unique<State>(std::move(*file));
  zlib_filefunc64_def io{};
  detail::UseUtf8Names(io);
  state->zip = zipOpen2_64(state->file.temp_path().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (state->zip == nullptr) return Fail(fmt::format("create {}: cannot start the archive", Quote(target)));
  return ZipWriter(std::move(state));
}

Result<void> ZipWriter::BeginEntry(const std::string& name) {
  // The high byte of "version made by" names the host system, and 3 is Unix in the ZIP format.
  constexpr unsigned long kMadeByUnix = 3 << 8;
  constexpr unsigned long kUtf8Name = 1 << 11;
  // No zip_fileinfo: a zero DOS date and time (an all-zero one would read as 1980-01-00).
  const int rc = zipOpenNewFileInZip4_64(state_->zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, kUtf8Name, 0);
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  return {};
}

Result<void> ZipWriter::Write(std::string_view bytes) {
  // minizip counts a piece in an unsigned int.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (!bytes.empty()) {
    // A text of 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
    const std::size_t n = std::min(bytes.size(), kMaxPiece);
    const int rc = zipWriteInFileInZip(state_->zip, bytes.data(), static_cast<unsigned>(n));
    if (rc != ZIP_OK) return Fail(ZipError(rc));
    bytes.remove_prefix(n);
  }
  return {};
}

Result<void> ZipWriter::EndEntry() {
  const int rc = zipCloseFileInZip(state_->zip);
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  return {};
}

Result<void> ZipWriter::AddFile(const std::string& name, const std::string& path) {
  auto in = platform::File::OpenRead(path);
  if (!in) return Wrap(fmt::format("read {}", Quote(path)), in.error());
  // Begun only once the file is open, so an unreadable path adds no entry.
  if (auto begun = BeginEntry(name); !begun) return begun;
  std::string buffer(std::size_t{1} << 16, '\0');
  for (;;) {
    const auto n = in->Read(buffer.data(), buffer.size());
    if (!n) {
      // The read error is the one to report, so the result of this close is dropped.
      zipCloseFileInZip(state_->zip);
      return Wrap(fmt::format("read {}", Quote(path)), n.error());
    }
    if (*n == 0) break;
    if (auto written = Write(std::string_view(buffer.data(), *n)); !written) {
      zipCloseFileInZip(state_->zip);
      return written;
    }
  }
  return EndEntry();
}

Result<void> ZipWriter::Commit() {
  const int rc = zipClose(state_->zip, nullptr);
  // Cleared even when zipClose fails, or the destructor would close the same handle twice.
  state_->zip = nullptr;
  if (rc != ZIP_OK) return Fail(ZipError(rc));
  return state_->file.Commit();
}

}  // namespace ruro::archive
