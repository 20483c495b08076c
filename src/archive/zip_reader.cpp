/*
 * Reads ZIP entries through minizip, from a file on disk or from bytes in memory, behind one set
 * of file functions chosen when the reader is opened. Both ways of opening meet in Start, which
 * checks the index before a reader exists. Read finds one entry by name and UnpackInto walks them
 * all, but both inflate through State, so one running total is held against the byte limit for the
 * reader's whole life. They also share minizip's current entry, which must be located before it is
 * opened and closed before the next.
 */
#include "archive/zip_reader.hpp"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "archive/entry_name.hpp"
#include "archive/file_functions.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::archive {

namespace fs = std::filesystem;

namespace {

// ---- An archive read from memory ----

struct MemoryFile {
  std::string_view bytes;
  // Stays at or below bytes.size(): a seek past the end is refused, and a read advances by what it
  // copied.
  ZPOS64_T pos = 0;
};

// The stream handed back is the MemoryFile itself, taken from opaque; the name is ignored. It must
// not be null, which minizip takes as a failed open.
voidpf OpenMemory(voidpf opaque, const void*, int) {
  return opaque;
}

uLong ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  // A read near the end is cut short: with 10 bytes and pos 8, asking for 4 copies 2, and the next
  // read gives 0.
  const ZPOS64_T left = file->pos < file->bytes.size() ? file->bytes.size() - file->pos : 0;
  const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
  std::memcpy(buf, file->bytes.data() + file->pos, n);
  file->pos += n;
  return n;
}

// Zero bytes written tells minizip the write failed, as the bytes are read-only.
uLong WriteMemory(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T TellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->pos;
}

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file->bytes.size();
      break;
    default:
      break;
  }
  // Landing exactly on the end is allowed, and minizip does so to learn the size. A refused seek
  // leaves pos where it was.
  if (base + offset > file->bytes.size()) return -1;
  file->pos = base + offset;
  return 0;
}

int CloseMemory(voidpf, voidpf) {
  return 0;
}
int ErrorMemory(voidpf, voidpf) {
  return 0;
}

std::unexpected<Failure> Refuse(Problem problem, std::string entry = {}, std::string reason = {}) {
  return std::unexpected(Failure{problem, std::move(entry), std::move(reason)});
}

// Longer names are nothing a program of ours or an office suite writes.
constexpr std::size_t kMaxName = 1024;

}  // namespace

struct ZipReader::State {
  ~State() {
    // Runs before the members are destroyed, so the close function can still use them. Zip is null
    // when the open itself failed.
    if (zip != nullptr) unzClose(zip);
  }
  Limits limits;
  MemoryFile memory;  // the bytes of an archive read from memory
  zlib_filefunc64_def io{};
  unzFile zip = nullptr;
  // Never reset: with a limit of 100, reading a 60-byte entry twice fails the second time, at 120.
  std::uint64_t unpacked = 0;  // bytes inflated so far, of every entry

  Checked<void> OpenEntry(const std::string& name) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return Refuse(Problem::kEntryUnreadable, name);
    return {};
  }

  // The opened entry's bytes, a piece at a time, to take, which may stop it with
  // a failure; counted against the limit, and its checksum compared at the end.
  Checked<void> Inflate(const std::string& name, const std::function<Checked<void>(std::string_view)>& take) {
    std::string buffer(std::size_t{1} << 16, '\0');
    for (;;) {
      const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) {
        unzCloseCurrentFile(zip);
        return Refuse(Problem::kInflateFailed, name);
      }
      if (n == 0) break;
      unpacked += static_cast<std::uint64_t>(n);
      // Checked before take sees the piece, so bytes over the limit are never passed on. The
      // overshoot is at most one buffer, 64 KiB.
      if (unpacked > limits.max_bytes) {
        unzCloseCurrentFile(zip);
        return Refuse(Problem::kTooLarge, name);
      }
      if (auto taken = take(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !taken) {
        unzCloseCurrentFile(zip);
        return taken;
      }
    }
    // minizip compares the checksum on closing, and only when the entry was read to its end, so
    // the early exits above ignore this result. By now take has already had every byte; a caller
    // must not rely on them until this succeeds.
    if (unzCloseCurrentFile(zip) != UNZ_OK) return Refuse(Problem::kChecksum, name);
    return {};
  }
};

ZipReader::ZipReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the header, because destroying a State needs its full definition.
ZipReader::ZipReader(ZipReader&& other) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&& other) noexcept = default;
ZipReader::~ZipReader() = default;

Checked<ZipReader> ZipReader::Open(const std::string& path, Limits limits) {
  auto state = std::make_unique<State>();
  state->limits = limits;
  detail::UseUtf8Names(state->io);
  return Start(std::move(state), path.c_str());
}

Checked<ZipReader> ZipReader::OpenBytes(std::string_view bytes, Limits limits) {
  auto state = std::make_unique<State>();
  state->limits = limits;
  state->memory.bytes = bytes;
  state->io.zopen64_file = OpenMemory;
  state->io.zread_file = ReadMemory;
  state->io.zwrite_file = WriteMemory;
  state->io.ztell64_file = TellMemory;
  state->io.zseek64_file = SeekMemory;
  state->io.zclose_file = CloseMemory;
  state->io.zerror_file = ErrorMemory;
  state->io.opaque = &state->memory;
  // Only has to be something to pass as a name; OpenMemory works from opaque.
  const void* name = &state->memory;
  return Start(std::move(state), name);
}

// On each failure after the open, state goes out of scope and its destructor closes the archive.
Checked<ZipReader> ZipReader::Start(std::unique_ptr<State> state, const void* name) {
  state->zip = unzOpen2_64(name, &state->io);
  if (state->zip == nullptr) return Refuse(Problem::kNotAZip);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(state->zip, &global) != UNZ_OK) return Refuse(Problem::kIndexUnreadable);
  if (global.number_entry > state->limits.max_entries) return Refuse(Problem::kTooManyEntries);
  return ZipReader(std::move(state));
}

bool ZipReader::Has(const std::string& name) {
  // Zero leaves upper and lower case to minizip's default for the platform. A match also becomes
  // the current entry.
  return unzLocateFile(state_->zip, name.c_str(), 0) == UNZ_OK;
}

Checked<std::string> ZipReader::Read(const std::string& name) {
  unzFile zip = state_->zip;
  if (unzLocateFile(zip, name.c_str(), 0) != UNZ_OK) return Refuse(Problem::kMissing, name);
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return Refuse(Problem::kEntryUnreadable, name);
  }
  // Bit 0 of a ZIP entry's flags marks it as encrypted. Checked before opening, so the caller
  // hears of a password and not of a failed inflate.
  if ((info.flag & 1u) != 0) return Refuse(Problem::kEncrypted, name);
  if (auto opened = state_->OpenEntry(name); !opened) return std::unexpected(std::move(opened.error()));
  std::string out;
  auto read = state_->Inflate(name, [&](std::string_view piece) -> Checked<void> {
    out.append(piece);
    return {};
  });
  // The partial text in out is dropped, so a caller gets a whole entry or a failure.
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Stops at the first failure and leaves what was already written in the folder, so clearing up is
// the caller's part. Accept must not call Has or Read on this reader, as they move the current
// entry the loop advances from.
Checked<std::vector<std::string>> ZipReader::UnpackInto(const std::string& folder, const Accept& accept) {
  unzFile zip = state_->zip;
  const fs::path root = platform::FromUtf8(folder);
  std::vector<std::string> unpacked;
  for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
    if (rc != UNZ_OK) return Refuse(Problem::kIndexUnreadable);
    unz_file_info64 info{};
    std::string name(kMaxName, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
      return Refuse(Problem::kIndexUnreadable);
    }
    name.resize(std::min<std::size_t>(info.size_filename, name.size()));
    // A name of 1024 bytes or more was cut to fit the buffer, so it is refused and not judged by
    // its beginning; 1023 still passes.
    if (info.size_filename >= kMaxName || !StaysInside(name) || !accept(name)) {
      return Refuse(Problem::kNameRefused, name);
    }
    const fs::path target = root / platform::FromUtf8(name);
    std::error_code ec;
    if (name.ends_with('/')) {
      // A folder that already exists is no error here, unlike a file, so archives may list a
      // folder after files inside it.
      fs::create_directories(target, ec);
      if (ec) return Refuse(Problem::kCannotWrite, name, ec.message());
      continue;
    }
    if ((info.flag & 1u) != 0) return Refuse(Problem::kEncrypted, name);
    if (fs::exists(target, ec)) return Refuse(Problem::kNameTaken, name);
    // Refused before a byte is written when even the declared size is over.
    if (info.uncompressed_size > state_->limits.max_bytes - state_->unpacked) {
      return Refuse(Problem::kTooLarge, name);
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Refuse(Problem::kCannotWrite, name, ec.message());

    // Opened before the file is created, so an entry that cannot be opened leaves no empty file
    // behind.
    if (auto opened = state_->OpenEntry(name); !opened) return std::unexpected(std::move(opened.error()));
    auto out = platform::File::CreateNew(platform::ToUtf8(target));
    if (!out) {
      unzCloseCurrentFile(zip);
      return Refuse(Problem::kCannotWrite, name, out.error().message());
    }
    auto written = state_->Inflate(name, [&](std::string_view piece) -> Checked<void> {
      if (auto w = out->WriteAll(piece.data(), piece.size()); !w) {
        return Refuse(Problem::kCannotWrite, name, w.error().message());
      }
      return {};
    });
    if (!written) return std::unexpected(std::move(written.error()));
    // Closed explicitly, since a write error may show only now; the name is listed only after this
    // succeeds.
    if (auto c = out->Close(); !c) return Refuse(Problem::kCannotWrite, name, c.error().message());
    unpacked.push_back(std::move(name));
  }
  return unpacked;
}

}  // namespace ruro::archive
