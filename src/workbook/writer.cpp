#include <fmt/core.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8.hpp"
#include "importer/importer.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "workbook/workbook.hpp"

namespace ruro::workbook {

namespace fs = std::filesystem;

namespace {

// The rows below the roster a teacher may still fill, e.g. for a learner who joined late.
constexpr lxw_row_t kLastRow = 1048575;

double CharacterCount(std::string_view text) {
  return static_cast<double>(importer::CharacterCount(text));
}

// A temporary folder of its own, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() : path_(platform::MakeTempFolder("radaruv-ruro-xlsx-").value_or("")) {}
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(platform::FromUtf8(path_), ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // UTF-8; libxlsxwriter opens its files by narrow name, which the program's code page makes UTF-8.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Formats {
  lxw_format* header;
  lxw_format* locked;
  lxw_format* input;
};

// The checks of a class list's Sex, Age and HouseSection cells.
void ValidateDetail(lxw_col_t column, lxw_data_validation& v, std::string& message) {
  static const char* kSexes[] = {"F", "M", nullptr};
  if (column == 2) {
    v.validate = LXW_VALIDATION_TYPE_LIST;
    v.value_list = const_cast<char**>(kSexes);
    message = "Enter F or M.";
  } else if (column == 3) {
    v.validate = LXW_VALIDATION_TYPE_INTEGER;
    v.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
    v.minimum_number = static_cast<double>(importer::kMinAge);
    v.maximum_number = static_cast<double>(importer::kMaxAge);
    message = fmt::format("Enter an age in whole years from {} to {}.", importer::kMinAge, importer::kMaxAge);
  } else {
    v.validate = LXW_VALIDATION_TYPE_LENGTH;
    v.criteria = LXW_VALIDATION_CRITERIA_LESS_THAN_OR_EQUAL_TO;
    v.value_number = static_cast<double>(importer::kMaxHouseLength);
    message = fmt::format("Enter at most {} characters.", importer::kMaxHouseLength);
  }
}

lxw_error Validate(lxw_worksheet* ws, lxw_col_t column, const TemplateSheet& sheet) {
  lxw_data_validation v{};
  const bool scores = sheet.kind == TemplateSheet::Kind::Scores;
  const double max = column == 2 ? sheet.class_score_max : sheet.exam_score_max;
  std::string message;
  if (sheet.kind == TemplateSheet::Kind::ClassList) {
    ValidateDetail(column, v, message);
  } else if (scores) {
    v.validate = LXW_VALIDATION_TYPE_DECIMAL;
    v.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
    v.minimum_number = 0;
    v.maximum_number = max;
    message = fmt::format("Enter a mark from 0 to {}.", fmt::format("{:g}", max));
  } else {
    v.validate = LXW_VALIDATION_TYPE_INTEGER;
    v.criteria = LXW_VALIDATION_CRITERIA_GREATER_THAN_OR_EQUAL_TO;
    v.value_number = 0;
    message = "Enter a whole number of days, 0 or more.";
  }
  std::string title = HeaderOf(sheet.kind)[column];
  v.error_title = title.data();
  v.error_message = message.data();
  return worksheet_data_validation_range(ws, 1, column, kLastRow, column, &v);
}

// text for a page header, where "&" starts a code. libxlsxwriter 1.1.4 reads "&G" and
// "&[Picture]" as picture places even after "&&", and frees its header twice when the
// count is off, so a school's text takes the full-width ampersand and a length well
// within the 255 characters a header may have.
std::string HeaderText(std::string_view text) {
  std::string out;
  for (char c : utf8::CutAt(text, 100)) {
    if (c == '&') {
      out += "\uFF06";
    } else {
      out += c;
    }
  }
  return out;
}

// A template also goes to the printer, for marks written by hand first: one page wide,
// the header row on every page, ruled, and the class, sheet and term at the top.
lxw_error SetUpPrinting(lxw_worksheet* ws, const TemplateBook& book) {
  constexpr uint8_t kA4 = 9;
  worksheet_set_paper(ws, kA4);
  worksheet_fit_to_pages(ws, 1, 0);
  worksheet_gridlines(ws, LXW_SHOW_ALL_GRIDLINES);
  if (auto e = worksheet_repeat_rows(ws, 0, 0); e) return e;
  const std::string header =
      fmt::format("&L{}&C&A&R{}", HeaderText(book.class_name), HeaderText(book.term_key));
  return worksheet_set_header(ws, header.c_str());
}

lxw_error WriteSheet(lxw_workbook* wb, const TemplateBook& book, const TemplateSheet& sheet,
                     const Formats& f) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
  if (ws == nullptr) return LXW_ERROR_SHEETNAME_ALREADY_USED;
  const auto& header = HeaderOf(sheet.kind);
  const lxw_col_t columns = static_cast<lxw_col_t>(header.size());
  const bool class_list = sheet.kind == TemplateSheet::Kind::ClassList;
  double id_width = CharacterCount(header[0]), name_width = CharacterCount(header[1]);
  double house_width = CharacterCount(header.back());
  for (const auto& row : sheet.rows) {
    id_width = std::max(id_width, CharacterCount(row.id));
    name_width = std::max(name_width, CharacterCount(row.name));
    house_width = std::max(house_width, CharacterCount(row.house));
  }
  // Whole columns stay open for learners added below; only the roster's own cells are locked.
  if (auto e = worksheet_set_column(ws, 0, 0, id_width + 3, f.input); e) return e;
  if (auto e = worksheet_set_column(ws, 1, 1, name_width + 3, f.input); e) return e;
  for (lxw_col_t c = 2; c < columns; ++c) {
    const double width = class_list && c == 4 ? house_width : CharacterCount(header[c]);
    if (auto e = worksheet_set_column(ws, c, c, width + 4, f.input); e) return e;
  }
  for (lxw_col_t c = 0; c < columns; ++c) {
    if (auto e = worksheet_write_string(ws, 0, c, header[c].c_str(), f.header); e) return e;
  }
  // A class list is where names are corrected, so only its IDs are locked.
  lxw_format* name_format = class_list ? f.input : f.locked;
  lxw_row_t r = 1;
  for (const auto& row : sheet.rows) {
    if (auto e = worksheet_write_string(ws, r, 0, row.id.c_str(), f.locked); e) return e;
    if (auto e = worksheet_write_string(ws, r, 1, row.name.c_str(), name_format); e) return e;
    const lxw_col_t number_at = class_list ? 3 : 2;
    if (row.first) {
      if (auto e = worksheet_write_number(ws, r, number_at, *row.first, f.input); e) return e;
    }
    if (row.second && !class_list) {
      if (auto e = worksheet_write_number(ws, r, 3, *row.second, f.input); e) return e;
    }
    if (class_list && !row.sex.empty()) {
      if (auto e = worksheet_write_string(ws, r, 2, row.sex.c_str(), f.input); e) return e;
    }
    if (class_list && !row.house.empty()) {
      if (auto e = worksheet_write_string(ws, r, 4, row.house.c_str(), f.input); e) return e;
    }
    ++r;
  }
  for (lxw_col_t c = 2; c < columns; ++c) {
    if (auto e = Validate(ws, c, sheet); e) return e;
  }
  worksheet_freeze_panes(ws, 1, 0);
  if (auto e = SetUpPrinting(ws, book); e) return e;
  // No password: the lock only guards against a slip of the keyboard.
  lxw_protection protection{};
  protection.format_columns = 1;
  protection.format_rows = 1;
  worksheet_protect(ws, nullptr, &protection);
  return LXW_NO_ERROR;
}

lxw_error WriteIndex(lxw_workbook* wb, const TemplateBook& book) {
  const std::string name(kIndexSheet);
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
  if (ws == nullptr) return LXW_ERROR_SHEETNAME_ALREADY_USED;
  const auto put = [ws](lxw_row_t r, lxw_col_t c, const std::string& text) {
    return worksheet_write_string(ws, r, c, text.c_str(), nullptr);
  };
  lxw_error e = put(0, 0, "Class");
  if (!e) e = put(0, 1, book.class_name);
  if (!e) e = put(1, 0, "Term");
  if (!e) e = put(1, 1, book.term_key);
  lxw_row_t r = 2;
  for (const auto& sheet : book.sheets) {
    if (sheet.kind != TemplateSheet::Kind::Scores) continue;
    if (!e) e = put(r, 0, "Sheet");
    if (!e) e = put(r, 1, sheet.name);
    if (!e) e = put(r, 2, sheet.subject);
    ++r;
  }
  worksheet_hide(ws);
  return e;
}

}  // namespace

Result<std::string> WriteXlsx(const TemplateBook& book) {
  ScratchFolder scratch;
  if (scratch.path().empty())
    return Fail("create a temporary folder for the workbook: out of space or no access");
  const std::string path = scratch.path() + "/book.xlsx";
  const std::string& tmpdir = scratch.path();
  lxw_workbook_options options{};
  options.tmpdir = const_cast<char*>(tmpdir.c_str());
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  if (wb == nullptr) return Fail("start the workbook: out of memory");

  lxw_format* header = workbook_add_format(wb);
  format_set_bold(header);
  format_set_bottom(header, LXW_BORDER_THIN);
  format_set_bg_color(header, 0xE8EEF4);
  lxw_format* locked = workbook_add_format(wb);
  format_set_bg_color(locked, 0xF3F3F3);
  lxw_format* input = workbook_add_format(wb);
  format_set_unlocked(input);
  const Formats formats{header, locked, input};

  lxw_error e = LXW_NO_ERROR;
  for (const auto& sheet : book.sheets) {
    if (!e) e = WriteSheet(wb, book, sheet, formats);
  }
  if (!e) e = WriteIndex(wb, book);
  const lxw_error closed = workbook_close(wb);
  if (!e) e = closed;
  if (e) return Fail(fmt::format("write the workbook: {}", lxw_strerror(e)));

  std::ifstream in(platform::FromUtf8(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return Fail("read back the workbook just written");
  return std::move(bytes).str();
}

}  // namespace ruro::workbook
