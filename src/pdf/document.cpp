// The cursor and cell core of Document: position, page breaks, cells and wrapped
// cells, lines, rectangles, scaling, the graphics state emitted only when it changes,
// the font each text prints in, pictures placed on the page, and the kept error. It
// runs past 500 lines because one Impl holds the state every drawing call reads and
// moves; fonts (fonts.cpp) and what libharu takes through its internals (embed.cpp)
// live apart.
#include "pdf/document.hpp"

#include <fmt/core.h>
#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "base/utf8.hpp"
#include "pdf/embed.hpp"
#include "pdf/fonts.hpp"
#include "pdf/picture.hpp"

namespace ruro::pdf {
namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kEpsilon = 1e-9;  // a cell ending exactly on the break line still fits

bool SameColor(const Rgb& a, const Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Where the position goes after a cell; kBelow keeps x (the lines of a multi-line cell).
enum class After { kRight, kNextLine, kBelow };

// A text as it goes to libharu: WinAnsi bytes for Helvetica, or UTF-8 for the embedded font.
struct Text {
  std::string bytes;
  bool embedded = false;
};

}  // namespace

struct Document::Impl {
  explicit Impl(Orientation orientation, bool measure) : measure_only(measure) {
    if (orientation == Orientation::kLandscape) std::swap(page_w, page_h);
    if (measure_only) return;
    doc = HPDF_New(&Impl::OnError, this);
    if (doc == nullptr) {
      error = Error("libharu: cannot create a document (out of memory)");
      return;
    }
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "radaruv Ruro");
    for (int s = 0; s < kStyles; ++s) fonts[s] = HPDF_GetFont(doc, kFontNames[s], "WinAnsiEncoding");
  }
  ~Impl() {
    if (doc != nullptr) HPDF_Free(doc);
  }

  static void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* user_data) {
    auto* self = static_cast<Impl*>(user_data);
    if (self->quiet) {
      self->quiet_failed = true;
      return;
    }
    if (self->reading && code == HPDF_STREAM_EOF) return;
    if (!self->error) {
      self->error = Error(fmt::format("libharu error 0x{:04X} (detail {})", static_cast<unsigned>(code),
                                      static_cast<unsigned>(detail)));
    }
  }

  // True when libharu calls should be made: a real document with no error so far.
  bool drawing() const { return !measure_only && !error && page != nullptr; }

  // Drawing needs a page; the first stroke without one is the document's error.
  bool requirePage() {
    if (pages > 0) return true;
    if (!error) error = Error("draw before the first page was added");
    return false;
  }

  double X(double x) const { return x * kPtPerMm; }
  double Y(double y) const { return (page_h - y) * kPtPerMm; }
  double fontSizeMm() const { return font_size / kPtPerMm; }

  // Emits each piece of graphics state only when it differs from what the page holds.
  void useStroke() {
    if (!pdf_stroke || !SameColor(*pdf_stroke, draw_color)) {
      HPDF_Page_SetRGBStroke(page, draw_color.r / 255.f, draw_color.g / 255.f, draw_color.b / 255.f);
      pdf_stroke = draw_color;
    }
    if (!pdf_line_width || *pdf_line_width != line_width) {
      HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(line_width * kPtPerMm));
      pdf_line_width = line_width;
    }
  }
  void useFill(const Rgb& c) {
    if (!pdf_fill || !SameColor(*pdf_fill, c)) {
      HPDF_Page_SetRGBFill(page, c.r / 255.f, c.g / 255.f, c.b / 255.f);
      pdf_fill = c;
    }
  }
  void useFont(bool embedded_font) {
    const int s = static_cast<int>(style);
    const int f = embedded_font ? kStyles + s : s;
    if (pdf_font != f || pdf_font_size != font_size) {
      HPDF_Page_SetFontAndSize(page, embedded_font ? embedded[s] : fonts[s],
                               static_cast<HPDF_REAL>(font_size));
      pdf_font = f;
      pdf_font_size = font_size;
    }
  }

  // The text in the font it prints in: the embedded one when it holds letters
  // WinAnsi lacks, all of them announced and in the font, else Helvetica.
  Text prepare(std::string_view utf8_text) {
    if (std::all_of(utf8_text.begin(), utf8_text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return {std::string(utf8_text), false};
    }
    const auto& widths = EmbeddedWidths(static_cast<int>(style));
    bool needed = false, held = true;
    for (std::size_t pos = 0; pos < utf8_text.size();) {
      const utf8::Rune rune = utf8::Decode(utf8_text, pos);
      pos += rune.size;
      const char32_t c = rune.value;
      if (c < 0x80) continue;
      letters.insert(c);
      const bool in_font = widths.contains(c);
      // Past U+2000 lie punctuation and symbols, which transliterate well enough.
      if (in_font && c < 0x2000 && !InWinAnsi(c)) needed = true;
      if (!in_font || (!measure_only && !expected.contains(c))) held = false;
    }
    if (needed && held && (measure_only || embeddedFont() != nullptr)) return {std::string(utf8_text), true};
    return {ToWinAnsi(utf8_text), false};
  }

  // Width of one character of text at pos in 1/1000 em, and its length in bytes.
  std::pair<unsigned, std::size_t> advance(const Text& text, std::size_t pos) const {
    const int s = static_cast<int>(style);
    if (!text.embedded) return {StandardWidth(s, static_cast<unsigned char>(text.bytes[pos])), 1};
    const utf8::Rune rune = utf8::Decode(text.bytes, pos);
    const auto& widths = EmbeddedWidths(s);
    const auto it = widths.find(rune.value);
    return {it == widths.end() ? 0 : it->second, rune.size};
  }

  // The current style of the embedded font, loaded the first time it is needed
  // with the glyphs of every announced letter; null when it cannot be made, and
  // the text then goes to Helvetica.
  HPDF_Font embeddedFont() {
    const int s = static_cast<int>(style);
    if (embed_tried[s]) return embedded[s];
    embed_tried[s] = true;
    announced = true;
    if (doc == nullptr || error) return nullptr;
    const std::string file = SubsetFont(s, expected);
    if (file.empty()) return nullptr;
    quiet = true;
    quiet_failed = false;
    if (std::none_of(embedded.begin(), embedded.end(), [](HPDF_Font f) { return f != nullptr; })) {
      HPDF_UseUTFEncodings(doc);  // once: a second registration is an error
    }
    // A subset's name starts with a tag of six capitals, one per font of the document.
    embedded[s] = EmbedTrueTypeFont(doc, file, std::string("RUROA") + static_cast<char>('A' + s));
    quiet = false;
    if (quiet_failed || embedded[s] == nullptr) {
      HPDF_ResetError(doc);
      embedded[s] = nullptr;
    }
    return embedded[s];
  }
  void forgetPdfState() {
    pdf_stroke.reset();
    pdf_fill.reset();
    pdf_line_width.reset();
    pdf_font = -1;
  }

  void endScale() {
    if (scaled_on_page && drawing()) HPDF_Page_GRestore(page);
    scaled_on_page = false;
    forgetPdfState();
  }

  void addPage() {
    endScale();
    scale = 1;
    ++pages;
    x = left;
    y = top;
    if (measure_only || error) return;
    page = HPDF_AddPage(doc);
    if (page == nullptr) return;  // the handler kept the error
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(page_w * kPtPerMm));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(page_h * kPtPerMm));
    forgetPdfState();
  }

  void setScale(double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
    endScale();
    scale = factor;
    if (factor == 1 || !drawing()) return;
    // Scale around the top-left margin corner: that point stays where it was.
    const double ox = X(left), oy = Y(top);
    HPDF_Page_GSave(page);
    HPDF_Page_Concat(page, static_cast<HPDF_REAL>(factor), 0, 0, static_cast<HPDF_REAL>(factor),
                     static_cast<HPDF_REAL>(ox * (1 - factor)), static_cast<HPDF_REAL>(oy * (1 - factor)));
    scaled_on_page = true;
  }

  // A cell of height h at y would reach below the break line, as drawn (scaled).
  bool wouldBreak(double h) const {
    return auto_break && top + (y + h - top) * scale > page_h - bottom + kEpsilon;
  }

  double widthOf(const Text& text) const {
    std::uint64_t units = 0;
    for (std::size_t pos = 0; pos < text.bytes.size();) {
      const auto [width, size] = advance(text, pos);
      units += width;
      pos += size;
    }
    return static_cast<double>(units) * font_size / 1000.0 / kPtPerMm;
  }

  void cell(double w, double h, const Text& text, std::string_view border, After after, Align align,
            bool fill) {
    if (!requirePage()) return;
    if (wouldBreak(h)) {
      const double keep_x = x;
      addPage();
      x = keep_x;
    }
    if (w == 0) w = page_w - right - x;
    if (drawing()) drawCell(w, h, text, border, align, fill);
    if (after == After::kRight) {
      x += w;
    } else {
      y += h;
      if (after == After::kNextLine) x = left;
    }
  }

  void drawCell(double w, double h, const Text& text, std::string_view border, Align align, bool fill) {
    const bool box = border == "1";
    rect(x, y, w, h, fill, box);
    if (!box && !border.empty()) {
      const auto has = [&](char side) { return border.find(side) != std::string_view::npos; };
      if (has('L')) strokeLine(x, y, x, y + h);
      if (has('T')) strokeLine(x, y, x + w, y);
      if (has('R')) strokeLine(x + w, y, x + w, y + h);
      if (has('B')) strokeLine(x, y + h, x + w, y + h);
    }
    if (text.bytes.empty()) return;
    double dx = kCellMargin;
    if (align == Align::kRight) {
      dx = w - kCellMargin - widthOf(text);
    } else if (align == Align::kCenter) {
      dx = (w - widthOf(text)) / 2;
    }
    // Baseline so that the text's x-height sits in the middle of the cell.
    const double baseline = y + 0.5 * h + 0.3 * fontSizeMm();
    useFill(text_color);
    useFont(text.embedded);  // the font is graphics state and outlives the text object
    HPDF_Page_BeginText(page);
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(X(x + dx)), static_cast<HPDF_REAL>(Y(baseline)),
                      text.bytes.c_str());
    HPDF_Page_EndText(page);
  }

  void rect(double rx, double ry, double w, double h, bool fill, bool stroke) {
    if (!fill && !stroke) return;
    if (fill) useFill(fill_color);
    if (stroke) useStroke();
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(X(rx)), static_cast<HPDF_REAL>(Y(ry + h)),
                        static_cast<HPDF_REAL>(w * kPtPerMm), static_cast<HPDF_REAL>(h * kPtPerMm));
    if (fill && stroke) {
      HPDF_Page_FillStroke(page);
    } else if (fill) {
      HPDF_Page_Fill(page);
    } else {
      HPDF_Page_Stroke(page);
    }
  }

  void strokeLine(double x1, double y1, double x2, double y2) {
    useStroke();
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(X(x1)), static_cast<HPDF_REAL>(Y(y1)));
    HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(X(x2)), static_cast<HPDF_REAL>(Y(y2)));
    HPDF_Page_Stroke(page);
  }

  // Word wrap as the layouts expect: break after the last space that fits, cut a
  // word longer than the line, and start a new line at every "\n".
  void multiCell(double w, double h, const Text& text, std::string_view border, Align align, bool fill) {
    if (!requirePage()) return;
    if (w == 0) w = page_w - right - x;
    const double max_units = (w - 2 * kCellMargin) * 1000.0 / fontSizeMm();

    Text s{{}, text.embedded};
    s.bytes.reserve(text.bytes.size());
    for (char c : text.bytes) {
      if (c != '\r') s.bytes.push_back(c);
    }
    std::size_t n = s.bytes.size();
    if (n > 0 && s.bytes[n - 1] == '\n') --n;
    s.bytes.resize(n);

    // "1" is the whole box: sides on every line, the top on the first, the bottom on the last.
    const auto has = [&](char side) { return border == "1" || border.find(side) != std::string_view::npos; };
    std::string first_border, other_border;
    for (char side : {'L', 'R', 'T'}) {
      if (!has(side)) continue;
      first_border.push_back(side);
      if (side != 'T') other_border.push_back(side);
    }
    const bool closes = has('B');
    const std::string_view body = s.bytes;
    std::string_view line_border = first_border;
    std::size_t i = 0, start = 0;
    std::size_t last_space = std::string_view::npos;
    double units = 0;
    const auto part = [&](std::size_t from, std::size_t to) {
      return Text{std::string(body.substr(from, to - from)), s.embedded};
    };
    const auto emit = [&](std::size_t from, std::size_t to) {
      cell(w, h, part(from, to), line_border, After::kBelow, align, fill);
      line_border = other_border;
    };
    while (i < n) {
      const char c = body[i];
      if (c == '\n') {
        emit(start, i);
        ++i;
        start = i;
        last_space = std::string_view::npos;
        units = 0;
        continue;
      }
      if (c == ' ') last_space = i;
      const auto [width, size] = advance(s, i);
      units += width;
      if (units > max_units) {
        if (last_space == std::string_view::npos) {
          if (i == start) i += size;  // a single glyph wider than the line still goes on it
          emit(start, i);
        } else {
          emit(start, last_space);
          i = last_space + 1;
        }
        start = i;
        last_space = std::string_view::npos;
        units = 0;
      } else {
        i += size;
      }
    }
    std::string last_border(line_border);
    if (closes) last_border.push_back('B');
    cell(w, h, part(start, i), last_border, After::kBelow, align, fill);
    x = left;
  }

  void image(const std::string& path, double ix, double iy, double w, double h) {
    if (!requirePage() || !drawing() || !(w > 0) || !(h > 0)) return;
    const int max_w = PicturePixels(w), max_h = PicturePixels(h);
    const std::string key = fmt::format("{}\n{}x{}", path, max_w, max_h);
    auto it = images.find(key);
    if (it == images.end()) it = images.emplace(key, embed(LoadPicture(path, max_w, max_h).get())).first;
    if (it->second == nullptr) return;
    HPDF_Page_DrawImage(page, it->second, static_cast<HPDF_REAL>(X(ix)), static_cast<HPDF_REAL>(Y(iy + h)),
                        static_cast<HPDF_REAL>(w * kPtPerMm), static_cast<HPDF_REAL>(h * kPtPerMm));
  }

  // Adds the picture to the document; a picture libharu refuses draws nothing and
  // leaves the document's error alone.
  HPDF_Image embed(const Picture* picture) {
    if (picture == nullptr) return nullptr;
    quiet = true;
    quiet_failed = false;
    HPDF_Image img = EmbedPicture(doc, *picture);
    quiet = false;
    if (quiet_failed || img == nullptr) {
      HPDF_ResetError(doc);
      return nullptr;
    }
    return img;
  }

  Result<std::string> bytes() {
    if (measure_only) return Fail("a measuring document has no PDF");
    if (!error && pages == 0) addPage();
    endScale();
    if (error) return Fail(*error);
    if (HPDF_SaveToStream(doc) != HPDF_OK || error) {
      if (!error) error = Error("libharu: cannot write the document");
      return Fail(*error);
    }
    std::string out(HPDF_GetStreamSize(doc), '\0');
    std::size_t done = 0;
    reading = true;
    while (done < out.size()) {
      HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size() - done);
      const HPDF_STATUS status =
          HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(out.data() + done), &size);
      done += size;
      if (status != HPDF_OK || size == 0) break;
    }
    reading = false;
    HPDF_ResetError(doc);
    HPDF_ResetStream(doc);
    RestoreFilterKeys(out);
    if (error) return Fail(*error);
    if (done != out.size()) return Fail("libharu: the document was cut short");
    return out;
  }

  const bool measure_only;
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  std::array<HPDF_Font, kStyles> fonts{};
  std::array<HPDF_Font, kStyles> embedded{};  // null until a text needs it, or when it cannot be made
  std::array<bool, kStyles> embed_tried{};
  std::set<char32_t> expected;  // beyond ASCII, from Expect
  bool announced = false;       // a font was made: later announcements come too late
  std::set<char32_t> letters;   // beyond ASCII, of every text seen
  std::optional<Error> error;
  bool quiet = false;  // embedding a picture: its failure is not the document's
  bool quiet_failed = false;
  bool reading = false;  // reading the output, where end of stream is expected

  double page_w = 210, page_h = 297;
  double left = 10, top = 10, right = 10, bottom = 20;
  bool auto_break = true;
  int pages = 0;
  double x = 10, y = 10;
  double scale = 1;
  bool scaled_on_page = false;  // a GSave with the scale matrix is open on the page

  Style style = Style::kRegular;
  double font_size = 12;
  Rgb text_color, draw_color, fill_color;
  double line_width = 0.2;
  std::optional<Rgb> pdf_stroke, pdf_fill;
  std::optional<double> pdf_line_width;
  int pdf_font = -1;  // style index, plus kStyles for the embedded font; -1: none set on the page yet
  double pdf_font_size = 0;

  std::unordered_map<std::string, HPDF_Image> images;  // null: the picture is unusable
};

Document::Document(Orientation orientation, bool measure_only)
    : impl_(std::make_unique<Impl>(orientation, measure_only)) {}
Document::~Document() = default;

void Document::Expect(std::string_view text) {
  if (impl_->announced) return;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::Decode(text, pos);
    pos += rune.size;
    if (rune.value >= 0x80) impl_->expected.insert(rune.value);
  }
}

std::string Document::Letters() const {
  std::string out;
  for (char32_t c : impl_->letters) utf8::Append(out, c);
  return out;
}

void Document::SetMargins(double left, double top, double right) {
  impl_->left = left;
  impl_->top = top;
  impl_->right = right;
}
void Document::SetAutoPageBreak(bool on, double bottom) {
  impl_->auto_break = on;
  impl_->bottom = bottom;
}
void Document::AddPage() {
  impl_->addPage();
}
int Document::PageCount() const {
  return impl_->pages;
}
double Document::PageWidth() const {
  return impl_->page_w;
}
double Document::PageHeight() const {
  return impl_->page_h;
}
double Document::LeftMargin() const {
  return impl_->left;
}

double Document::GetX() const {
  return impl_->x;
}
double Document::GetY() const {
  return impl_->y;
}
void Document::SetX(double x) {
  impl_->x = x;
}
void Document::SetY(double y) {
  impl_->x = impl_->left;
  impl_->y = y;
}
void Document::SetXY(double x, double y) {
  SetY(y);
  SetX(x);
}
void Document::Ln(double h) {
  impl_->x = impl_->left;
  impl_->y += h;
}

void Document::SetFont(Style style, double size_pt) {
  impl_->style = style;
  impl_->font_size = size_pt;
}
void Document::SetTextColor(Rgb c) {
  impl_->text_color = c;
}
void Document::SetDrawColor(Rgb c) {
  impl_->draw_color = c;
}
void Document::SetFillColor(Rgb c) {
  impl_->fill_color = c;
}
void Document::SetLineWidth(double mm) {
  impl_->line_width = mm;
}

void Document::Cell(double w, double h, std::string_view text, std::string_view border, Move move,
                    Align align, bool fill) {
  impl_->cell(w, h, impl_->prepare(text), border, move == Move::kRight ? After::kRight : After::kNextLine,
              align, fill);
}

void Document::MultiCell(double w, double h, std::string_view text, std::string_view border, Align align,
                         bool fill) {
  impl_->multiCell(w, h, impl_->prepare(text), border, align, fill);
}

void Document::Line(double x1, double y1, double x2, double y2) {
  if (impl_->requirePage() && impl_->drawing()) impl_->strokeLine(x1, y1, x2, y2);
}

void Document::Rect(double x, double y, double w, double h, bool fill, bool stroke) {
  if (impl_->requirePage() && impl_->drawing()) impl_->rect(x, y, w, h, fill, stroke);
}

void Document::Image(const std::string& path, double x, double y, double w, double h) {
  impl_->image(path, x, y, w, h);
}

double Document::TextWidth(std::string_view text) const {
  return impl_->widthOf(impl_->prepare(text));
}

void Document::SetScale(double factor) {
  impl_->setScale(factor);
}

const std::optional<Error>& Document::error() const {
  return impl_->error;
}

Result<std::string> Document::Bytes() {
  return impl_->bytes();
}

}  // namespace ruro::pdf
