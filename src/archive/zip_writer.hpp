// A ZIP archive written entry by entry, each entry streamed in pieces so memory
// holds only the piece in hand, and put at its target only when whole (through a
// PendingFile): a failure leaves whatever was there.
// Every entry is compressed with Deflate at its fastest level (what goes in is
// mostly compressed already), carries no modification time, and has its name
// flagged as UTF-8 and made by Unix, so accented names survive any unzip program.
// One writer per thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace ruro::archive {

class ZipWriter {
 public:
  // An empty archive for target; fails with "create <target>: <reason>".
  static Result<ZipWriter> Create(const std::string& target);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  // Without Commit, the archive is dropped and the target left alone.
  ~ZipWriter();

  // Starts the entry name (a path inside the archive, '/'-separated); Write adds
  // its bytes, EndEntry closes it. Failures are minizip's or the disk's, in words.
  Result<void> BeginEntry(const std::string& name);
  Result<void> Write(std::string_view bytes);
  Result<void> EndEntry();

  // The entry name holding the file at path, read in pieces; fails with
  // "read <path>: <reason>" when the file cannot be read.
  Result<void> AddFile(const std::string& name, const std::string& path);

  // Ends the archive and puts it at the target.
  Result<void> Commit();

 private:
  struct State;
  explicit ZipWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ruro::archive
