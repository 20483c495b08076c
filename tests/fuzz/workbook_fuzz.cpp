// Feeds arbitrary bytes to the workbook reader as the page's upload of an .xlsx, then
// every sheet it reads to the importers as the workbook operations do, and checks what
// the reader promises: an error with a message, or at least one sheet whose rows stay
// within kMaxRows and kMaxColumns, each row ending at a value and the list at a row
// with one; ToCsv text that the importers' own CSV reader reads back without a fault as
// records of one width holding the sheet's cells; both importers keeping their
// promises on that text; and sheet names made from the read names that Excel accepts.
// A workbook that would make Read use far more memory than kMaxUnpackedBytes shows as
// libFuzzer's out-of-memory finding.
//
// The parts of a workbook are deflated and guarded by CRCs, so a mutation of the
// archive's bytes almost never reaches the XML. The mutator below takes an input that
// is a zip apart, mutates one part (or its name) with libFuzzer's own mutations and
// the dictionary, and packs it again with correct CRCs; every input stays a file Excel
// could be handed, so a finding replays as it is.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "importer/csv_reader.hpp"
#include "importer/importer.hpp"
#include "workbook/workbook.hpp"

namespace {

using namespace ruro;
using fuzz::Check;

// A cell as the CSV reader gives it back: a line end inside a quoted field reads as
// LF, so a CR just before an LF is gone.
std::string AsReadBack(std::string_view cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') continue;
    out += cell[i];
  }
  return out;
}

// ---- Zip archives, taken apart and packed again for the mutator ----

struct Part {
  std::string name;
  std::string bytes;
};

// The mutator leaves alone a part that would inflate beyond this.
constexpr std::size_t kMaxPartBytes = 1 << 20;

std::uint32_t Get16(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}
std::uint32_t Get32(std::string_view s, std::size_t at) {
  return Get16(s, at) | Get16(s, at + 2) << 16;
}
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::optional<std::string> Inflate(std::string_view raw, std::size_t size) {
  if (size > kMaxPartBytes) return std::nullopt;
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (status != Z_STREAM_END || z.total_out != size) return std::nullopt;
  return out;
}

std::string Deflate(std::string_view bytes) {
  std::string out(deflateBound(nullptr, static_cast<uLong>(bytes.size())) + 64, '\0');
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The parts of a plain zip (stored or deflated, no zip64, no encryption) by its
// central directory; nullopt for anything else.
std::optional<std::vector<Part>> Unpack(std::string_view zip) {
  if (zip.size() < 22) return std::nullopt;
  std::size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054b50) {
    if (end == 0 || zip.size() - end > 22 + 0xFFFF) return std::nullopt;
    --end;
  }
  const std::size_t count = Get16(zip, end + 10);
  std::size_t at = Get32(zip, end + 16);
  std::vector<Part> parts;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || Get32(zip, at) != 0x02014b50) return std::nullopt;
    const std::uint32_t flags = Get16(zip, at + 8), method = Get16(zip, at + 10);
    const std::size_t packed = Get32(zip, at + 20), size = Get32(zip, at + 24);
    const std::size_t name_len = Get16(zip, at + 28);
    const std::size_t skip = name_len + Get16(zip, at + 30) + Get16(zip, at + 32);
    const std::size_t local = Get32(zip, at + 42);
    if ((flags & 1) != 0 || at + 46 + skip > zip.size() || local + 30 > zip.size() ||
        Get32(zip, local) != 0x04034b50) {
      return std::nullopt;
    }
    const std::size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    if (data > zip.size() || packed > zip.size() - data) return std::nullopt;
    const std::string_view raw = zip.substr(data, packed);
    Part part{std::string(zip.substr(at + 46, name_len)), {}};
    if (method == 0 && packed == size && size <= kMaxPartBytes) {
      part.bytes = std::string(raw);
    } else if (auto inflated = method == 8 ? Inflate(raw, size) : std::nullopt) {
      part.bytes = std::move(*inflated);
    } else {
      return std::nullopt;
    }
    parts.push_back(std::move(part));
    at += 46 + skip;
  }
  return parts;
}

// A zip of the parts, each deflated or stored as deflated[i] says.
std::string Pack(const std::vector<Part>& parts, const std::vector<bool>& deflated) {
  std::string out, directory;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const std::string data = deflated[i] ? Deflate(part.bytes) : part.bytes;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()), static_cast<uInt>(part.bytes.size())));
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The fields a local header and a central directory entry share.
    std::string common;
    Put16(common, 20);                   // version needed to extract
    Put16(common, 0);                    // flags
    Put16(common, deflated[i] ? 8 : 0);  // method
    Put32(common, 0);                    // DOS time and date
    Put32(common, crc);
    Put32(common, static_cast<std::uint32_t>(data.size()));
    Put32(common, static_cast<std::uint32_t>(part.bytes.size()));
    Put16(common, static_cast<std::uint32_t>(part.name.size()));
    Put16(common, 0);  // extra field length

    Put32(out, 0x04034b50);
    out += common;
    out += part.name;
    out += data;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // version made by
    directory += common;
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk number
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += part.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put32(out, 0);  // disk numbers
  Put16(out, static_cast<std::uint32_t>(parts.size()));
  Put16(out, static_cast<std::uint32_t>(parts.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directory_at);
  Put16(out, 0);  // comment length
  return out;
}

// The parts Read looks at; the rest of a workbook (styles, themes, document
// properties) is not worth a mutation.
bool ReadByReader(std::string_view name) {
  return !name.starts_with("docProps/") && name.find("theme") == std::string_view::npos &&
         name.find("styles") == std::string_view::npos && name != "[Content_Types].xml";
}

// ---- The checks ----

void CheckSheet(const workbook::Sheet& sheet) {
  Check(sheet.rows.size() <= workbook::kMaxRows);
  Check(sheet.rows.empty() || !sheet.rows.back().empty());
  std::size_t first = sheet.rows.size();
  std::size_t width = 1;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& cells = sheet.rows[r];
    Check(cells.size() <= workbook::kMaxColumns);
    Check(cells.empty() || !cells.back().empty());
    if (!cells.empty() && first == sheet.rows.size()) first = r;
    width = std::max(width, cells.size());
  }

  const std::string csv = workbook::ToCsv(sheet);
  importer::CsvReader reader(csv);
  std::size_t r = first;
  while (auto record = reader.Read()) {
    Check(record->has_value());
    const std::vector<std::string>& fields = **record;
    Check(r < sheet.rows.size() && fields.size() == width);
    const auto& cells = sheet.rows[r];
    for (std::size_t c = 0; c < width; ++c) {
      Check(fields[c] == (c < cells.size() ? AsReadBack(cells[c]) : std::string()));
    }
    ++r;
  }
  Check(r == sheet.rows.size());

  constexpr double kClassMax = 40;
  constexpr double kExamMax = 60;
  if (auto scores = importer::Parse(csv, kClassMax, kExamMax)) {
    for (const auto& row : scores->rows) {
      Check(!row.StudentID.empty() && !row.StudentName.empty());
      Check(std::isfinite(row.ClassScore) && row.ClassScore >= 0 && row.ClassScore <= kClassMax);
      Check(std::isfinite(row.ExamScore) && row.ExamScore >= 0 && row.ExamScore <= kExamMax);
    }
  } else {
    Check(!scores.error().message().empty());
  }
  if (auto attendance = importer::ParseAttendance(csv)) {
    for (const auto& row : attendance->rows) {
      Check(!row.StudentID.empty() && row.DaysPresent >= 0 && row.DaysPresent <= row.TotalSchoolDays);
    }
  } else {
    Check(!attendance.error().message().empty());
  }
}

// Excel's rules for a sheet name: 1 to 31 UTF-16 units, none of [ ] : * ? / \, no
// apostrophe at either end, unique ignoring case.
void CheckSheetNames(const std::vector<std::string>& subjects) {
  const std::vector<std::string> reserved{std::string(workbook::kAttendanceSheet)};
  const std::vector<std::string> names = workbook::SheetNames(subjects, reserved);
  Check(names.size() == subjects.size());
  std::vector<std::string> folded{importer::FoldName(reserved[0])};
  for (const std::string& name : names) {
    Check(!name.empty() && name.front() != '\'' && name.back() != '\'');
    std::size_t units = 0;
    for (std::size_t i = 0; i < name.size();) {
      const utf8::Rune r = utf8::Decode(name, i);
      i += r.size;
      units += r.value > 0xFFFF ? 2 : 1;
      Check(std::u32string_view(U"[]:*?/\\").find(r.value) == std::u32string_view::npos);
    }
    Check(units <= 31);
    const std::string key = importer::FoldName(name);
    Check(std::find(folded.begin(), folded.end(), key) == folded.end());
    folded.push_back(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto book = workbook::Read(bytes);
  if (!book) {
    Check(!book.error().message().empty());
    return 0;
  }
  Check(!book->sheets.empty());
  std::vector<std::string> names;
  for (const workbook::Sheet& sheet : book->sheets) {
    CheckSheet(sheet);
    names.push_back(sheet.name);
  }
  (void)workbook::ReadIndex(*book);
  CheckSheetNames(names);
  return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  std::minstd_rand random(seed);
  auto parts = Unpack(std::string_view(reinterpret_cast<const char*>(data), size));
  // Now and then the archive's own bytes: its headers and the reader's refusals.
  if (!parts || parts->empty() || random() % 8 == 0) return LLVMFuzzerMutate(data, size, max_size);

  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    if (ReadByReader((*parts)[i].name)) wanted.push_back(i);
  }
  Part& part = (*parts)[wanted.empty() ? random() % parts->size() : wanted[random() % wanted.size()]];
  std::string& target = random() % 16 == 0 ? part.name : part.bytes;
  if (target.empty()) target += static_cast<char>(random());  // libFuzzer's mutations need a byte
  const std::size_t before = target.size();
  target.resize(before + 256);
  target.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(target.data()), before, target.size()));

  // Mostly deflated, as Excel writes them; sometimes stored, as some tools do.
  std::vector<bool> deflated;
  for (std::size_t i = 0; i < parts->size(); ++i) deflated.push_back(random() % 4 != 0);
  const std::string packed = Pack(*parts, deflated);
  if (packed.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, packed.data(), packed.size());
  return packed.size();
}
