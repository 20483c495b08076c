// A Document is a PDF being drawn the way our layouts think: A4 pages measured in
// millimetres from the top-left corner, a current position, cells that draw a box
// with a line of text and move right or to the next line, wrapping multi-line
// cells, and an automatic page break above a bottom margin. Text is Helvetica
// (regular, bold, italic) in WinAnsi. A text with letters WinAnsi lacks (Ɛ, Ɔ, ŋ,
// ɣ, Greek, Cyrillic …) that the document was told to Expect prints in an embedded
// subset of Liberation Sans, which has Helvetica's widths, so the layout stays put;
// any other character outside WinAnsi is transliterated (Ɛ→E, curly quotes
// straight), never dropped. A document with no such letters embeds no font.
// The first error of any step is kept and later drawing is ignored, so layouts
// draw without checking and ask error() once at the end.
// Not thread-safe: one Document belongs to one thread; separate documents are independent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace ruro::pdf {

enum class Orientation { kPortrait, kLandscape };
enum class Style { kRegular, kBold, kItalic };
enum class Align { kLeft, kCenter, kRight };
// Where the position goes after a cell: to its right on the same line, or to the
// left margin of the next line (y grows by the cell height).
enum class Move { kRight, kNextLine };

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class Document {
 public:
  // Text inset from a cell's left and right sides, in mm.
  static constexpr double kCellMargin = 1.0;

  // measure_only: positions, page breaks and text widths work as usual but nothing
  // is drawn or embedded, for sizing a page before drawing it; Bytes() then fails.
  explicit Document(Orientation orientation, bool measure_only = false);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Announces, before drawing, a text the document will print (or any text holding
  // the same letters): the embedded font carries exactly the letters announced.
  // A letter drawn without having been announced is transliterated. A measuring
  // document needs no announcements; it measures as if all had been made.
  void Expect(std::string_view text);
  // The letters outside WinAnsi of every text given to Cell, MultiCell or TextWidth
  // so far, as UTF-8: a measuring pass over a layout tells the real document what to Expect.
  std::string Letters() const;

  // Page set-up. Margins default to 10; the automatic page break is on with a bottom margin of 20.
  void SetMargins(double left, double top, double right);
  // A cell that would reach below page height - bottom starts a new page first (when on).
  void SetAutoPageBreak(bool on, double bottom);
  void AddPage();  // position at the top-left margin corner; the page starts unscaled
  int PageCount() const;
  double PageWidth() const;
  double PageHeight() const;
  double LeftMargin() const;

  // Position. SetY also returns x to the left margin, as SetXY(x, y) = SetY(y) then SetX(x).
  double GetX() const;
  double GetY() const;
  void SetX(double x);
  void SetY(double y);
  void SetXY(double x, double y);
  // x to the left margin and y down by h.
  void Ln(double h);

  // Drawing state.
  void SetFont(Style style, double size_pt);
  void SetTextColor(Rgb c);
  void SetDrawColor(Rgb c);
  void SetFillColor(Rgb c);
  void SetLineWidth(double mm);

  // A box w × h at the position (w = 0: up to the right margin) with text on one line,
  // vertically centred, 1 mm in from the sides. border: "" none, "1" all sides, or
  // any of "L", "R", "T", "B". Triggers the automatic page break first when on
  // (the new page keeps x and starts at the top margin). Every drawing call before
  // the first AddPage is an error.
  void Cell(double w, double h, std::string_view text, std::string_view border = "", Move move = Move::kRight,
            Align align = Align::kLeft, bool fill = false);
  // Text wrapped at word boundaries into lines of height h inside width w (0: to the
  // right margin); border around the whole block ("1") or per the letters given.
  // Afterwards x is the left margin and y below the block.
  void MultiCell(double w, double h, std::string_view text, std::string_view border = "",
                 Align align = Align::kLeft, bool fill = false);
  void Line(double x1, double y1, double x2, double y2);
  // A rectangle w × h with its top-left corner at (x, y): filled with the fill colour,
  // outlined with the draw colour and line width, or both; the position does not move.
  void Rect(double x, double y, double w, double h, bool fill, bool stroke);
  // The picture file at path stretched to w × h at (x, y); the position does not move.
  // A missing, unreadable, damaged or unsupported file draws nothing and is no error.
  // A path used again at the same size in the same document reuses the picture
  // embedded the first time. Pictures are embedded at no more than about 300 dpi
  // of the drawn size (a 4000 × 3000 photo drawn 20 mm wide keeps 237 pixels).
  void Image(const std::string& path, double x, double y, double w, double h);

  // Width in mm of text in the current style and size, in the font it prints in.
  double TextWidth(std::string_view text) const;

  // Uniform scale applied to every length drawn from now on (1 = none), around the
  // top-left margin corner; lets a layout shrink a page that would not fit. Positions
  // stay in unscaled millimetres; the automatic page break compares the scaled
  // bottom of a cell. Lasts until the next SetScale or AddPage.
  void SetScale(double factor);

  // The first error of any step, if one happened: "libharu error 0x1050 (detail 0)"
  // or "draw before the first page was added".
  const std::optional<Error>& error() const;

  // The finished document; fails with the kept error, if any.
  Result<std::string> Bytes();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 text as WinAnsi (Windows-1252) bytes for the standard fonts; characters
// outside it transliterated where a close letter exists, else "?".
std::string ToWinAnsi(std::string_view utf8_text);
// Whether the code page holds this character as itself.
bool InWinAnsi(char32_t rune);

}  // namespace ruro::pdf
