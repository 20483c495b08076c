// Reading a teacher's .xlsx into the importers' text: the archive's parts, the
// workbook's sheets and relationships, shared strings and cells, each XML part parsed
// with expat under one budget for the whole workbook. It runs past 500 lines because
// every step guards against a hostile file (sizes, entity expansion, encrypted or
// old-format workbooks) with a message a teacher can act on.
#include <expat.h>
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <unordered_map>

#include "archive/zip_reader.hpp"
#include "base/utf8.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {

namespace {

constexpr std::string_view kDamaged =
    "this workbook is damaged or incomplete (was it copied whole?); open it, save it again and choose it "
    "again";

constexpr std::string_view kTooLarge =
    "this workbook holds far more than a school's score sheets do; remove what is not marks, save it and "
    "choose it "
    "again";

// More sheets than any class has subjects, and each costs a search of the archive.
constexpr std::size_t kMaxSheets = 256;

constexpr std::string_view kNotWorkbook =
    "this file is not an Excel workbook (.xlsx); save it from Excel or LibreOffice as "
    "\"Excel Workbook (.xlsx)\" or as \"CSV UTF-8\" and choose it again";

// The password message, also for an encrypted workbook that is no zip at all.
constexpr std::string_view kEncrypted =
    "this workbook is protected by a password; open it, remove the password "
    "(File > Info > Protect Workbook in Excel), save it and choose it again";

// ---- The zip archive, read from memory ----

// The parts of an archive, unpacked on demand within one budget for the whole workbook.
class Archive {
 public:
  explicit Archive(archive::ZipReader zip) : zip_(std::move(zip)) {}

  bool Has(const std::string& name) { return zip_.Has(name); }

  // The part's bytes; the sizes written in the archive are not trusted, the bytes
  // actually inflated are counted against the budget.
  Result<std::string> Part(const std::string& name) {
    auto bytes = zip_.Read(name);
    if (!bytes) return Fail(PartError(bytes.error()));
    return std::move(*bytes);
  }

 private:
  static Error PartError(const archive::Failure& failure) {
    const std::string& name = failure.entry;
    switch (failure.problem) {
      case archive::Problem::kMissing:
        return Error(fmt::format("the part {} is missing", name));
      case archive::Problem::kEncrypted:
        return Error(std::string(kEncrypted));
      case archive::Problem::kInflateFailed:
        return Error(fmt::format("{} (its part {} cannot be unpacked)", kDamaged, name));
      case archive::Problem::kTooLarge:
        return Error(
            fmt::format("this workbook would unpack to more than {} MB, far more than a class's sheets need; "
                        "keep only the "
                        "sheets for this class, save it and choose it again",
                        kMaxUnpackedBytes >> 20));
      case archive::Problem::kChecksum:
        return Error(fmt::format("{} (its part {} does not match its checksum)", kDamaged, name));
      default:
        return Error(fmt::format("the part {} cannot be read", name));
    }
  }

  archive::ZipReader zip_;
};

// ---- XML parts ----

// A namespace-aware parse whose element and attribute names arrive as their local
// names. A document type declaration is refused: no workbook has one, and entity
// expansion is how a small part grows without bound.
class XmlParse {
 public:
  using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;
  std::function<void(std::string_view, const Attributes&)> on_start;
  std::function<void(std::string_view)> on_end;
  std::function<void(std::string_view)> on_text;

  Result<void> Run(std::string_view xml, std::string_view part) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    if (parser == nullptr) return Fail("out of memory");
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    XML_SetStartDoctypeDeclHandler(parser, Doctype);
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    Result<void> result;
    if (doctype_) {
      result = Fail(fmt::format("the part {} holds a document type declaration", part));
    } else if (status != XML_STATUS_OK) {
      result = Fail(fmt::format("the part {} is damaged ({} at line {})", part,
                                XML_ErrorString(XML_GetErrorCode(parser)), XML_GetCurrentLineNumber(parser)));
    }
    XML_ParserFree(parser);
    return result;
  }

 private:
  static std::string_view Local(const XML_Char* name) {
    std::string_view n(name);
    const auto bar = n.rfind('|');
    return bar == std::string_view::npos ? n : n.substr(bar + 1);
  }
  static void Start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* self = static_cast<XmlParse*>(data);
    if (!self->on_start) return;
    self->attrs_.clear();
    for (int i = 0; atts[i] != nullptr; i += 2) self->attrs_.emplace_back(atts[i], atts[i + 1]);
    self->on_start(Local(name), self->attrs_);
  }
  static void End(void* data, const XML_Char* name) {
    auto* self = static_cast<XmlParse*>(data);
    if (self->on_end) self->on_end(Local(name));
  }
  static void Text(void* data, const XML_Char* s, int len) {
    auto* self = static_cast<XmlParse*>(data);
    if (self->on_text) self->on_text(std::string_view(s, static_cast<std::size_t>(len)));
  }
  static void Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<XmlParse*>(data);
    self->doctype_ = true;
    XML_StopParser(self->parser_, XML_FALSE);
  }

  XML_Parser parser_ = nullptr;
  Attributes attrs_;
  bool doctype_ = false;
};

// The attribute by local name; "r:id" is found as "id" with a namespace.
std::string_view Attr(const XmlParse::Attributes& attrs, std::string_view local, bool namespaced = false) {
  for (const auto& [name, value] : attrs) {
    const auto bar = name.rfind('|');
    const bool has_ns = bar != std::string_view::npos;
    if (has_ns != namespaced) continue;
    if ((has_ns ? name.substr(bar + 1) : name) == local) return value;
  }
  return {};
}

// OOXML writes characters XML cannot hold as _xHHHH_.
std::string DecodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = 0;
    if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
        std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr == text.data() + i + 6) {
      utf8::Append(out, code);
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A number cell's text as a spreadsheet shows it: 15 significant digits, no
// trailing zeros (39.499999999999993 is 39.5).
std::string NumberText(std::string_view stored) {
  double value = 0;
  const auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  if (ec != std::errc() || end != stored.data() + stored.size()) return std::string(stored);
  if (value == 0) return "0";  // -0 too
  return fmt::format("{:.15g}", value);
}

// The folder part of a part name, with its slash: "xl/" of "xl/workbook.xml".
std::string Folder(const std::string& part) {
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target as a part name: absolute from the archive's root, else
// relative to the source part's folder, "../" resolved.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
  std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = std::min(path.find('/', start), path.size());
    const std::string piece = path.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relationship {
  std::string type;  // the last segment of its type URI: "worksheet", "sharedStrings"
  std::string target;
};

Result<std::unordered_map<std::string, Relationship>> ReadRelationships(Archive& zip,
                                                                        const std::string& part) {
  const std::string rels_name = Folder(part) + "_rels/" + part.substr(Folder(part).size()) + ".rels";
  std::unordered_map<std::string, Relationship> rels;
  if (!zip.Has(rels_name)) return rels;
  auto xml = zip.Part(rels_name);
  if (!xml) return Fail(xml.error());
  XmlParse parse;
  parse.on_start = [&](std::string_view name, const XmlParse::Attributes& attrs) {
    if (name != "Relationship") return;
    std::string_view type = Attr(attrs, "Type");
    type = type.substr(type.rfind('/') + 1);
    rels[std::string(Attr(attrs, "Id"))] = {std::string(type),
                                            ResolveTarget(Folder(part), Attr(attrs, "Target"))};
  };
  if (auto r = parse.Run(*xml, rels_name); !r) return Fail(r.error());
  return rels;
}

Result<std::vector<std::string>> ReadSharedStrings(Archive& zip, const std::string& part) {
  auto xml = zip.Part(part);
  if (!xml) return Fail(xml.error());
  std::vector<std::string> strings;
  std::string current;
  int in_text = 0;
  bool in_phonetic = false;
  XmlParse parse;
  parse.on_start = [&](std::string_view name, const XmlParse::Attributes&) {
    if (name == "si") current.clear();
    if (name == "rPh") in_phonetic = true;
    if (name == "t" && !in_phonetic) ++in_text;
  };
  parse.on_end = [&](std::string_view name) {
    if (name == "si" && strings.size() <= kMaxCells) strings.push_back(DecodeEscapes(current));
    if (name == "rPh") in_phonetic = false;
    if (name == "t" && in_text > 0) --in_text;
  };
  parse.on_text = [&](std::string_view text) {
    if (in_text > 0) current += text;
  };
  if (auto r = parse.Run(*xml, part); !r) return Fail(r.error());
  if (strings.size() > kMaxCells) return Fail(std::string(kTooLarge));
  return strings;
}

// "BC12" → column 54 (0-based 54), row 12. False when ref is not a cell reference.
bool ParseRef(std::string_view ref, std::size_t& column, std::size_t& row) {
  std::size_t i = 0;
  std::size_t col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) col = col * 26 + (ref[i++] - 'A' + 1);
  std::size_t r = 0;
  const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  if (col == 0 || ec != std::errc() || end != ref.data() + ref.size() || r == 0) return false;
  column = col - 1;
  row = r;
  return true;
}

// What the cells of the whole workbook may take, whatever the archive's size says.
struct CellBudget {
  std::size_t cells = 0;
  std::size_t text_bytes = 0;
};

Result<Sheet> ReadSheet(Archive& zip, const std::string& part, const std::string& name,
                        const std::vector<std::string>& shared, CellBudget& budget) {
  auto xml = zip.Part(part);
  if (!xml) return Fail(xml.error());
  Sheet sheet;
  sheet.name = name;

  std::size_t row = 0;       // current row, 1-based; 0 before the first
  std::size_t column = 0;    // next cell's column when it names none
  std::size_t cell_col = 0;  // the open cell's column
  std::string type, value, formula, inline_text;
  int capture = 0;  // 1 value, 2 formula, 3 inline text
  bool in_inline = false, in_phonetic = false, in_cell = false;
  std::string failure;

  auto put = [&](std::string text) {
    if (text.empty() || !failure.empty()) return;
    if (row > kMaxRows || cell_col >= kMaxColumns) {
      failure =
          fmt::format("the sheet \"{}\" has a value beyond row {} or column {}; a score sheet is smaller",
                      name, kMaxRows, kMaxColumns);
      return;
    }
    auto& rows = sheet.rows;
    budget.cells += rows.size() < row ? row - rows.size() : 0;
    if (rows.size() < row) rows.resize(row);
    auto& cells = rows[row - 1];
    budget.cells += cells.size() <= cell_col ? cell_col + 1 - cells.size() : 0;
    budget.text_bytes += text.size();
    if (budget.cells > kMaxCells || budget.text_bytes > kMaxUnpackedBytes) {
      failure = std::string(kTooLarge);
      return;
    }
    if (cells.size() <= cell_col) cells.resize(cell_col + 1);
    cells[cell_col] = std::move(text);
  };
  // Row numbers past the limit all stand for "too far", so counting on from one never wraps.
  const auto clamp = [](std::size_t r) { return std::min(r, kMaxRows + 1); };

  XmlParse parse;
  parse.on_start = [&](std::string_view tag, const XmlParse::Attributes& attrs) {
    if (tag == "row" && !in_cell) {
      std::size_t r = 0;
      const std::string_view given = Attr(attrs, "r");
      const auto [end, ec] = std::from_chars(given.data(), given.data() + given.size(), r);
      row = clamp((ec == std::errc() && end == given.data() + given.size() && r > 0) ? r : row + 1);
      column = 0;
    } else if (tag == "c") {
      std::size_t c = 0, r = 0;
      if (ParseRef(Attr(attrs, "r"), c, r)) {
        cell_col = std::min(c, kMaxColumns);
        row = clamp(r);
      } else {
        cell_col = std::min(column, kMaxColumns);
      }
      if (row == 0) row = 1;
      column = cell_col + 1;
      type = Attr(attrs, "t");
      value.clear();
      formula.clear();
      inline_text.clear();
      in_cell = true;
    } else if (in_cell && tag == "v") {
      capture = 1;
    } else if (in_cell && tag == "f") {
      capture = 2;
    } else if (in_cell && tag == "is") {
      in_inline = true;
    } else if (in_inline && tag == "rPh") {
      in_phonetic = true;
    } else if (in_inline && tag == "t" && !in_phonetic) {
      capture = 3;
    }
  };
  parse.on_end = [&](std::string_view tag) {
    if (tag == "v" || tag == "f" || tag == "t") {
      capture = 0;
    } else if (tag == "rPh") {
      in_phonetic = false;
    } else if (tag == "is") {
      in_inline = false;
    } else if (tag == "c" && in_cell) {
      in_cell = false;
      if (!failure.empty()) return;  // refused already: copy no more texts
      std::string text;
      if (type == "inlineStr") {
        text = DecodeEscapes(inline_text);
      } else if (value.empty() && !formula.empty()) {
        text = "=" + formula;  // a formula the saving program did not compute
      } else if (type == "s") {
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
        if (ec != std::errc() || end != value.data() + value.size() || index >= shared.size()) {
          if (failure.empty())
            failure = fmt::format("the sheet \"{}\" names a text that is not in the workbook", name);
          return;
        }
        text = shared[index];
      } else if (type == "str" || type == "e" || type == "d") {
        text = DecodeEscapes(value);
      } else if (type == "b") {
        text = value == "1" ? "TRUE" : "FALSE";
      } else {
        text = NumberText(value);
      }
      put(std::move(text));
    }
  };
  parse.on_text = [&](std::string_view text) {
    if (capture == 1) value += text;
    if (capture == 2) formula += text;
    if (capture == 3) inline_text += text;
  };
  if (auto r = parse.Run(*xml, part); !r) return Fail(r.error());
  if (!failure.empty()) return Fail(failure);
  return sheet;
}

// The first bytes of an OLE compound file: an .xls, or an encrypted .xlsx.
constexpr std::string_view kCompoundFile = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool HoldsUtf16(std::string_view bytes, std::string_view ascii) {
  std::string wide;
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return bytes.find(wide) != std::string_view::npos;
}

Error NotAZip(std::string_view bytes) {
  if (bytes.empty()) return Error("the file is empty");
  if (bytes.starts_with(kCompoundFile)) {
    if (HoldsUtf16(bytes, "EncryptedPackage")) return Error(std::string(kEncrypted));
    return Error(
        "this is an old Excel 97-2003 workbook (.xls); open it in Excel or LibreOffice, save it as "
        "\"Excel Workbook (.xlsx)\" or as \"CSV UTF-8\" and choose it again");
  }
  if (bytes.starts_with("PK")) {
    return Error(
        "this workbook is damaged or incomplete (was it copied whole?); save it again and choose it again");
  }
  const std::string_view head = bytes.substr(0, 512);
  const bool text = std::none_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x09 || (u > 0x0D && u < 0x20);
  });
  if (text) {
    return Error(
        "this file holds plain text, as a CSV sheet does, not an Excel workbook; rename it to end in .csv, "
        "or save it "
        "from Excel as \"Excel Workbook (.xlsx)\"");
  }
  return Error(std::string(kNotWorkbook));
}

}  // namespace

Result<Workbook> Read(std::string_view bytes) {
  auto opened = archive::ZipReader::OpenBytes(bytes, {.max_bytes = kMaxUnpackedBytes});
  if (!opened) return Fail(NotAZip(bytes));
  Archive zip(std::move(*opened));

  // The workbook part is named by the package's relationships; xl/workbook.xml where there are none.
  auto root = ReadRelationships(zip, "");
  if (!root) return Fail(root.error());
  std::string book_part = "xl/workbook.xml";
  for (const auto& [id, rel] : *root) {
    if (rel.type == "officeDocument") book_part = rel.target;
  }
  if (!zip.Has(book_part)) return Fail(std::string(kNotWorkbook));
  auto book_xml = zip.Part(book_part);
  if (!book_xml) return Fail(book_xml.error());
  auto rels = ReadRelationships(zip, book_part);
  if (!rels) return Fail(rels.error());

  struct Entry {
    std::string name, rel_id;
    bool hidden;
  };
  std::vector<Entry> entries;
  bool spreadsheet = false;  // the part's root is a workbook, not a document or a slide show
  XmlParse parse;
  parse.on_start = [&](std::string_view name, const XmlParse::Attributes& attrs) {
    if (name == "workbook") spreadsheet = true;
    if (name != "sheet") return;
    const std::string_view state = Attr(attrs, "state");
    entries.push_back({DecodeEscapes(Attr(attrs, "name")), std::string(Attr(attrs, "id", true)),
                       state == "hidden" || state == "veryHidden"});
  };
  if (auto r = parse.Run(*book_xml, book_part); !r) return Fail(r.error());
  if (!spreadsheet) return Fail(std::string(kNotWorkbook));
  if (entries.size() > kMaxSheets) {
    return Fail(
        fmt::format("this workbook has {} sheets; a class workbook has one per subject", entries.size()));
  }

  std::vector<std::string> shared;
  for (const auto& [id, rel] : *rels) {
    if (rel.type != "sharedStrings") continue;
    auto strings = ReadSharedStrings(zip, rel.target);
    if (!strings) return Fail(strings.error());
    shared = std::move(*strings);
  }

  Workbook book;
  CellBudget budget;
  for (const Entry& entry : entries) {
    const auto rel = rels->find(entry.rel_id);
    if (rel == rels->end())
      return Fail(fmt::format("the workbook names a sheet \"{}\" it does not hold", entry.name));
    if (rel->second.type != "worksheet") continue;  // chart and dialog sheets hold no cells
    auto sheet = ReadSheet(zip, rel->second.target, entry.name, shared, budget);
    if (!sheet) return Fail(sheet.error());
    sheet->hidden = entry.hidden;
    book.sheets.push_back(std::move(*sheet));
  }
  if (book.sheets.empty()) return Fail("this workbook holds no worksheet");
  return book;
}

std::optional<Index> ReadIndex(const Workbook& book) {
  const auto found = std::find_if(book.sheets.begin(), book.sheets.end(),
                                  [](const Sheet& s) { return s.hidden && s.name == kIndexSheet; });
  if (found == book.sheets.end()) return std::nullopt;
  Index index;
  for (const auto& cells : found->rows) {
    if (cells.size() < 2) continue;
    if (cells[0] == "Class") {
      index.class_name = cells[1];
    } else if (cells[0] == "Term") {
      index.term_key = cells[1];
    } else if (cells[0] == "Sheet" && cells.size() >= 3) {
      index.subject_of_sheet[cells[1]] = cells[2];
    }
  }
  return index;
}

}  // namespace ruro::workbook
