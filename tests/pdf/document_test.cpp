// The document layer read back through poppler: where cells and their text land,
// page breaks, wrapping, WinAnsi text, the kept error, measuring, scaling and
// writing files.
#include "pdf/document.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "pdf_readback.hpp"

namespace ruro::pdf {
namespace {

using readback::ReadBack;
using readback::TempDir;

// A portrait document with one page, margins 10 and the break 20 above the bottom.
std::unique_ptr<Document> NewDoc(bool measure_only = false) {
  auto doc = std::make_unique<Document>(Orientation::kPortrait, measure_only);
  doc->SetMargins(10, 10, 10);
  doc->SetAutoPageBreak(true, 20);
  // Margins and break are set before the page is added, so the cursor starts at (10, 10). On the
  // 297 mm page the break line lies at 277.
  doc->AddPage();
  doc->SetFont(Style::kRegular, 10);
  return doc;
}

std::string BytesOf(Document& doc) {
  auto bytes = doc.Bytes();
  // A failed build is recorded with its message but does not stop the test; the caller then reads
  // an empty string. The message is only built on failure, when there is an error to ask for.
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes ? *bytes : std::string();
}

TEST(DocumentTest, CellsPlaceTextInsideTheirBoxesAndMove) {
  auto doc = NewDoc();
  doc->SetMargins(12, 12, 12);
  // SetY also sends x back to the left margin, so the first cell starts at 12 and ends at 62.
  doc->SetY(30);
  doc->Cell(50, 10, "Alpha", "1", Move::kRight, Align::kLeft);
  EXPECT_DOUBLE_EQ(doc->GetX(), 62);
  EXPECT_DOUBLE_EQ(doc->GetY(), 30);
  doc->Cell(0, 10, "Beta", "1", Move::kNextLine, Align::kRight);  // to the right margin at 198
  EXPECT_DOUBLE_EQ(doc->GetX(), 12);
  EXPECT_DOUBLE_EQ(doc->GetY(), 40);
  doc->Cell(60, 8, "Gamma", "", Move::kNextLine, Align::kCenter, true);
  EXPECT_DOUBLE_EQ(doc->GetY(), 48);
  doc->SetXY(100, 60);
  doc->Cell(30, 6, "Delta");
  EXPECT_DOUBLE_EQ(doc->GetX(), 130);
  ReadBack pdf(BytesOf(*doc));

  const struct {
    const char* word;
    double left, right;  // the word's horizontal edges, where known
    double top, bottom;  // its cell
  } kCases[] = {
      {"Alpha", 13, -1, 30, 40},
      {"Beta", -1, 197, 30, 40},
      {"Gamma", -1, -1, 40, 48},
      {"Delta", 101, -1, 60, 66},
  };
  // Text keeps 1 mm clear of the cell edge: 12 + 1 = 13 for Alpha, 198 - 1 = 197 for Beta, 100 + 1
  // = 101 for Delta. A negative edge in the table is not checked, because it depends on the width
  // of the word.
  for (const auto& c : kCases) {
    const readback::Word w = pdf.Find(c.word);
    if (c.left >= 0) {
      EXPECT_NEAR(w.x0, c.left, 0.3) << c.word;
    }
    if (c.right >= 0) {
      EXPECT_NEAR(w.x1, c.right, 0.3) << c.word;
    }
    EXPECT_GT(w.y0, c.top) << c.word;
    EXPECT_LT(w.y1, c.bottom) << c.word;
    EXPECT_NEAR((w.y0 + w.y1) / 2, (c.top + c.bottom) / 2, 1.0) << c.word << " is not centred";
  }
  const readback::Word gamma = pdf.Find("Gamma");
  // Gamma's cell is 60 wide from x = 12, so its middle is at 42.
  EXPECT_NEAR((gamma.x0 + gamma.x1) / 2, 12 + 30, 0.3);
}

TEST(DocumentTest, AutomaticPageBreakKeepsXAndStartsAtTheTopMargin) {
  auto doc = NewDoc();
  // Cells 10 high from y = 10: the 27th would end at 280, past 297 - 20.
  for (int i = 0; i < 100; ++i) {
    // Move::kNextLine returns x to the left margin, so x is set again for each row. The break then
    // happens inside Cell, which has to carry the 50 over to the new page.
    doc->SetX(50);
    doc->Cell(40, 10, "row" + std::to_string(i), "1", Move::kNextLine);
  }
  EXPECT_EQ(doc->PageCount(), 4);
  // A page holds 26 rows, so three pages take 78 and the fourth gets the other 22. Rows count from
  // 0, which makes row25 the last on page 1 and row26 the first on page 2.
  EXPECT_DOUBLE_EQ(doc->GetY(), 10 + 22 * 10);
  ReadBack pdf(BytesOf(*doc));
  EXPECT_EQ(pdf.Pages(), 4);
  const readback::Word first_on_2 = pdf.Find("row26");
  EXPECT_EQ(first_on_2.page, 2);
  EXPECT_NEAR(first_on_2.x0, 51, 0.3);
  EXPECT_GT(first_on_2.y0, 10);
  EXPECT_LT(first_on_2.y1, 20);
  EXPECT_EQ(pdf.Find("row25").page, 1);
  EXPECT_EQ(pdf.Find("row99").page, 4);
}

// 267 + 10 is exactly 277, the break line, and only going past it breaks. The next cell has no
// text or border and is 0.1 high, yet it still opens a page: height alone decides.
TEST(DocumentTest, ACellEndingExactlyOnTheBreakLineStaysOnThePage) {
  auto doc = NewDoc();
  doc->SetY(267);
  doc->Cell(0, 10, "last", "", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 1);
  doc->Cell(0, 0.1, "", "", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 2);
}

TEST(DocumentTest, AutomaticPageBreakOffDrawsPastTheBottom) {
  auto doc = NewDoc();
  doc->SetAutoPageBreak(false, 0);
  for (int i = 0; i < 100; ++i) doc->Cell(40, 10, "row", "1", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_DOUBLE_EQ(doc->GetY(), 1010);
  // Switching the break back on adds no page by itself. The next cell finds y at 1010 and causes
  // one break, not one for each page height passed.
  doc->SetAutoPageBreak(true, 20);
  doc->Cell(40, 10, "again", "1", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(ReadBack(BytesOf(*doc)).Pages(), 2);
}

TEST(DocumentTest, MultiCellWrapsAtSpacesWithinItsWidth) {
  auto doc = NewDoc();
  doc->SetXY(30, 40);
  const std::string text =
      "The quick brown fox jumps over the lazy dog while the class teacher writes a remark for every learner";
  doc->MultiCell(60, 5, text, "1");
  // The line count depends on the font's widths, so it is worked out from how far y moved and then
  // used to find the block's words below.
  const double lines = (doc->GetY() - 40) / 5;
  EXPECT_GE(lines, 3);
  EXPECT_DOUBLE_EQ(lines, std::round(lines));
  EXPECT_DOUBLE_EQ(doc->GetX(), 10);  // left margin afterwards

  // "\n" forces a break and a word longer than the line is cut.
  doc->SetXY(30, 150);
  doc->MultiCell(60, 5, "one\ntwo\n");
  // The final "\n" ends the second line and does not open a third: 150 + 2 * 5 = 160.
  EXPECT_DOUBLE_EQ(doc->GetY(), 160);
  doc->SetXY(30, 200);
  doc->MultiCell(20, 5, std::string(40, 'W'));
  const double cut_lines = (doc->GetY() - 200) / 5;
  EXPECT_GE(cut_lines, 5);  // 18 mm holds five W at 10 pt (3.3 mm each)

  ReadBack pdf(BytesOf(*doc));
  std::string words_in_order;
  double last_y = 0;
  for (const readback::Word& w : pdf.Words()) {
    // Picks the words of the first block by height on the page; the later blocks start at 150 and
    // 200. With 1 mm kept free on each side, their edges must lie between 30 + 1 and 90 - 1.
    if (w.y0 > 40 && w.y1 < 40 + 5 * lines) {
      EXPECT_GE(w.x0, 31 - 0.2) << w.text;
      EXPECT_LE(w.x1, 89 + 0.2) << w.text;
      EXPECT_GE(w.y0 + 0.01, last_y - 5) << "words out of order at " << w.text;
      last_y = w.y0;
      words_in_order += (words_in_order.empty() ? "" : " ") + w.text;
    }
    // Only the cut word lies below 200. It must stay inside its 20 mm cell, which ends at x = 50.
    if (w.y0 > 200) {
      EXPECT_LE(w.x1, 30 + 20 + 0.2) << "cut word sticks out: " << w.text;
    }
  }
  // Joining the words with single spaces must give back the input, which shows that wrapping
  // neither loses, repeats nor splits a word.
  EXPECT_EQ(words_in_order, text);
  EXPECT_EQ(pdf.Find("two").page, 1);
  EXPECT_NEAR(pdf.Find("two").y0 - pdf.Find("one").y0, 5, 0.2);
}

TEST(DocumentTest, MultiCellBorderClosesTheBlockOnly) {
  auto doc = NewDoc();
  // A thick rule makes the pixel samples reliable: 0.6 mm reaches 0.3 mm to either side of the
  // edge being sampled.
  doc->SetLineWidth(0.6);
  doc->SetXY(20, 40);
  doc->MultiCell(100, 10, "first line\nsecond line\nthird line", "1");
  doc->SetXY(20, 100);
  doc->MultiCell(100, 10, "first\nsecond", "LR");
  ReadBack pdf(BytesOf(*doc));
  pdf.Render();
  // Samples for horizontal rules are taken at x = 100, well to the right of the short left-aligned
  // texts, so a dark pixel there can only be a rule.
  const auto dark = [&](double x, double y) { return pdf.Pixel(x, y).r < 160; };
  // "1": a box around the three lines, no rules between them.
  EXPECT_TRUE(dark(100, 40)) << "top";
  EXPECT_TRUE(dark(100, 70)) << "bottom";
  EXPECT_TRUE(dark(20, 55)) << "left";
  EXPECT_TRUE(dark(120, 65)) << "right";
  EXPECT_FALSE(dark(100, 50)) << "rule between lines 1 and 2";
  EXPECT_FALSE(dark(100, 60)) << "rule between lines 2 and 3";
  // "LR": sides only.
  EXPECT_TRUE(dark(20, 105));
  // Two lines of 10 from y = 100 end at 120, so 115 tests the right side beside the second line.
  EXPECT_TRUE(dark(120, 115));
  EXPECT_FALSE(dark(100, 100));
  EXPECT_FALSE(dark(100, 120));
}

TEST(DocumentTest, MultiCellContinuesOnTheNextPageAtTheSameX) {
  auto doc = NewDoc();
  doc->SetXY(40, 270);
  doc->MultiCell(30, 5, "alpha\nbeta\ngamma\ndelta");
  EXPECT_EQ(doc->PageCount(), 2);
  // alpha ends at 275, but beta would end at 280, past 277. It moves to page 2 with the two lines
  // after it, and they keep x = 40 although the new page starts at the margin.
  EXPECT_DOUBLE_EQ(doc->GetY(), 10 + 3 * 5);
  ReadBack pdf(BytesOf(*doc));
  EXPECT_EQ(pdf.Find("alpha").page, 1);
  const readback::Word beta = pdf.Find("beta");
  EXPECT_EQ(beta.page, 2);
  EXPECT_NEAR(beta.x0, 41, 0.3);
}

// Nothing is announced with Expect here, so letters outside WinAnsi are replaced by plain ones.
// Those the code page has, such as é, € and the dashes, stay, while curly quotes become straight.
TEST(DocumentTest, TextOutsideWinAnsiIsTransliteratedNotDropped) {
  auto doc = NewDoc();
  doc->Cell(0, 8, "Café Ɛsi Ɔkyere ŋa Ŋmɛ", "", Move::kNextLine);
  doc->Cell(0, 8, "‘single’ “double” – — € … naïve Zoë", "", Move::kNextLine);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the "b" of "byte" would become part of the escape. The stray byte must print as a single "?".
  doc->Cell(0, 8,
            "bad\xFF"
            "byte",
            "", Move::kNextLine);
  const std::string text = ReadBack(BytesOf(*doc)).Text();
  EXPECT_NE(text.find("Café Esi Okyere na Nme"), std::string::npos) << text;
  EXPECT_NE(text.find("'single' \"double\" – — € … naïve Zoë"), std::string::npos) << text;
  EXPECT_NE(text.find("bad?byte"), std::string::npos) << text;
}

TEST(DocumentTest, AnnouncedLettersPrintAsWritten) {
  auto doc = NewDoc();
  // One call before any drawing covers the regular, bold and italic text below.
  doc->Expect("Café Ɛsi Ɔkyere ŋa Ŋmɛ, Ɣbɛ Ʋɔ Ωμέγα Дом");
  doc->Cell(0, 8, "Café Ɛsi Ɔkyere ŋa Ŋmɛ", "", Move::kNextLine);
  doc->SetFont(Style::kBold, 10);
  doc->Cell(0, 8, "Ɣbɛ Ʋɔ (Ewe) Ωμέγα Дом", "", Move::kNextLine);
  doc->SetFont(Style::kItalic, 10);
  doc->MultiCell(40, 6, "Ŋmɛ Ɔkyere wraps across lines Ɛsi Ɔkyere");
  doc->SetFont(Style::kRegular, 10);
  // One letter that cannot be printed sends the whole cell back to WinAnsi: Ɔ and ŋ were
  // announced, yet they come out as "O" and "n" here.
  doc->Cell(0, 8, "Ɔkyere ŋ ɖ", "", Move::kNextLine);  // ɖ was never announced
  doc->Cell(0, 8, "Ɛsi 中文", "", Move::kNextLine);    // Liberation has no Chinese
  const std::string text = ReadBack(BytesOf(*doc)).Text();
  // The wrapped text is looked for in two pieces, since a line break may fall between them.
  for (const char* want : {"Café Ɛsi Ɔkyere ŋa Ŋmɛ", "Ɣbɛ Ʋɔ (Ewe) Ωμέγα Дом", "Ŋmɛ Ɔkyere wraps",
                           "Ɛsi Ɔkyere", "Okyere n d", "Esi ??"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  }
}

// Liberation Sans has Helvetica's widths: with the name's first letter changed,
// every other word of a right- or left-aligned line stays where it was, and the
// name keeps its aligned edge.
TEST(DocumentTest, TheEmbeddedFontKeepsHelveticasPositions) {
  // The PDF keeps whole thousandths of an em, cut down: Liberation's "f" (277.8)
  // is 277 there, Helvetica's 278; under 0.1 mm over these lines.
  constexpr double kRounding = 0.1;
  for (Style style : {Style::kRegular, Style::kBold, Style::kItalic}) {
    std::vector<readback::Word> words[2];
    for (bool embedded : {false, true}) {
      auto doc = NewDoc();
      const std::string name = embedded ? "Ɛkua" : "Ekua";
      // Both runs announce the letter, so the drawn name is the only difference between them.
      doc->Expect("Ɛkua");
      doc->SetFont(style, 11);
      doc->Cell(0, 8, name + " Mensah-Boateng Kwabena", "", Move::kNextLine, Align::kRight);
      doc->Cell(150, 8, "Frimpong Yeboah, Wednesday " + name, "1", Move::kNextLine, Align::kLeft);
      words[embedded] = ReadBack(BytesOf(*doc)).Words();
    }
    // This must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(words[0].size(), words[1].size());
    for (std::size_t i = 0; i < words[0].size(); ++i) {
      const auto &plain = words[0][i], &embedded = words[1][i];
      if (plain.text == "Ekua") {
        EXPECT_EQ(embedded.text, "Ɛkua");
        // The first word is the name that opens the right-aligned line: the words after it fix its
        // right edge, and its left edge moves with the changed letter. The other name closes the
        // left-aligned line, so there the left edge is the fixed one.
        EXPECT_NEAR(i == 0 ? plain.x1 : plain.x0, i == 0 ? embedded.x1 : embedded.x0, kRounding);
        continue;
      }
      EXPECT_EQ(plain.text, embedded.text);
      EXPECT_NEAR(plain.x0, embedded.x0, kRounding) << plain.text;
      EXPECT_NEAR(plain.x1, embedded.x1, kRounding) << plain.text;
    }
  }
}

// A measure-only document collects the non-ASCII letters it meets in Cell, MultiCell and
// TextWidth. Letters() hands them to the real document's Expect, so a first pass over the layout
// can announce what the second will print.
TEST(DocumentTest, MeasuringKnowsTheLettersItWasGiven) {
  Document probe(Orientation::kPortrait, true);
  probe.AddPage();
  probe.Cell(10, 5, "Ama Ɛsi");
  probe.MultiCell(50, 5, "Ŋmɛ and é");
  EXPECT_GT(probe.TextWidth("Kofi ɣ"), probe.TextWidth("Kofi "));
  // Ɛ and ɛ count separately, and é is listed although WinAnsi has it.
  EXPECT_EQ(probe.Letters(), "éŊƐɛɣ");  // by code point

  // The real document measures the announced letters as the probe did.
  Document doc(Orientation::kPortrait);
  doc.Expect(probe.Letters());
  doc.AddPage();
  for (const char* text : {"Ama Ɛsi", "Ŋmɛ and é", "Kofi ɣ"})
    EXPECT_DOUBLE_EQ(doc.TextWidth(text), probe.TextWidth(text));
}

// Malformed input gives one "?" per byte, so the cut "\xE2\x82" gives two. A valid character
// without a replacement gives one "?" whatever its length: the six bytes of "中文" also give two.
// Combining accents join their letter where the code page has the result and are dropped
// otherwise, as after "x".
TEST(ToWinAnsiTest, MapsToTheCodePageOrTransliterates) {
  static const struct {
    std::string_view in, want;
  } kCases[] = {
      {"plain ASCII 123", "plain ASCII 123"},
      {"é", "\xE9"},
      {"ÀÿØ", "\xC0\xFF\xD8"},
      {"€", "\x80"},
      {"–—…", "\x96\x97\x85"},
      {"ŒœŠšŽžŸƒ", "\x8C\x9C\x8A\x9A\x8E\x9E\x9F\x83"},
      {"™•†", "\x99\x95\x86"},
      {"‘a’ “b” „c‚", "'a' \"b\" \"c'"},
      {"ƐɛƆɔŊŋ", "EeOoNn"},
      {"ƉɖƔɣƲʋƷʒ", "DdGgVvZz"},  // Ewe and Dagbani letters
      {"āőţŁłĞı", "aotLlGi"},
      {"ȘșȚț", "SsTt"},
      {"ẹọṣỆ", "eosE"},
      {"Ĳǅ", "IJDz"},
      {"e\u0301 n\u0303 x\u0301", "\xE9 \xF1 x"},  // decomposed accents
      {"a\u200Bb\uFEFF", "ab"},
      {"中文 Ωμ", "?? ??"},
      {"\xFF", "?"},
      {"\xC3", "?"},            // a cut sequence
      {"\xE2\x82", "??"},       // a cut three-byte sequence
      {"\xC0\xAF", "??"},       // overlong
      {"\xED\xA0\x80", "???"},  // surrogate
  };
  for (const auto& c : kCases) EXPECT_EQ(ToWinAnsi(c.in), c.want) << c.in;
}

TEST(DocumentTest, TextWidthUsesHelveticaMetrics) {
  Document doc(Orientation::kPortrait, true);
  doc.SetFont(Style::kRegular, 10);
  EXPECT_DOUBLE_EQ(doc.TextWidth(""), 0);
  // Widths come back in millimetres: 944/1000 of 10 pt is 9.44 pt, and 25.4 / 72 turns that into
  // about 3.33 mm.
  EXPECT_NEAR(doc.TextWidth("W"), 944 * 10 / 1000.0 * 25.4 / 72, 1e-9);  // W is 944/1000 em
  EXPECT_NEAR(doc.TextWidth("Hello"), (722 + 556 + 222 + 222 + 556) * 0.01 * 25.4 / 72, 1e-9);
  // Ɛ prints in Liberation Sans, where it is 604/1000 em; é is Helvetica's.
  EXPECT_NEAR(doc.TextWidth("Ɛ"), 604 * 10 / 1000.0 * 25.4 / 72, 1e-9);
  EXPECT_NEAR(doc.TextWidth("Ɛé"), doc.TextWidth("Ɛ") + doc.TextWidth("é"), 1e-9);
  EXPECT_DOUBLE_EQ(doc.TextWidth("é"), doc.TextWidth("e"));
  const double regular = doc.TextWidth("Results");
  doc.SetFont(Style::kBold, 10);
  EXPECT_GT(doc.TextWidth("Results"), regular);
  doc.SetFont(Style::kItalic, 20);
  // Italic has the same widths as regular, so doubling the size exactly doubles the result.
  EXPECT_NEAR(doc.TextWidth("Results"), 2 * regular, 1e-9);
}

TEST(DocumentTest, KeepsTheFirstErrorAndIgnoresLaterDrawing) {
  // Each step makes one bad setting, draws with it and then restores a good value, which must not
  // clear the error.
  const auto bad_font = [](Document& d) {
    d.SetFont(Style::kRegular, 0);
    d.Cell(40, 10, "text");
    d.SetFont(Style::kRegular, 10);
  };
  const auto bad_line = [](Document& d) {
    d.SetLineWidth(-1);
    d.Cell(40, 10, "", "1");
    d.SetLineWidth(0.2);
  };
  std::string alone[2];
  const std::function<void(Document&)> kSteps[] = {bad_font, bad_line};
  for (int i = 0; i < 2; ++i) {
    auto doc = NewDoc();
    kSteps[i](*doc);
    ASSERT_TRUE(doc->error()) << i;
    alone[i] = doc->error()->message();
    EXPECT_EQ(alone[i].rfind("libharu error 0x", 0), 0u) << alone[i];
  }
  // The two messages must differ, or the loop below could not tell which error was kept.
  EXPECT_NE(alone[0], alone[1]);
  for (int i = 0; i < 2; ++i) {
    auto doc = NewDoc();
    kSteps[i](*doc);
    kSteps[1 - i](*doc);
    doc->Cell(40, 10, "more", "1", Move::kNextLine);
    // The failed cells moved only x, so this one starts at y = 10 and ends at 20 although nothing
    // is drawn any more.
    EXPECT_DOUBLE_EQ(doc->GetY(), 20) << "positions still move";
    ASSERT_TRUE(doc->error());
    EXPECT_EQ(doc->error()->message(), alone[i]);
    auto bytes = doc->Bytes();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), alone[i]);
  }
}

TEST(DocumentTest, DrawingBeforeTheFirstPageIsAnError) {
  for (bool measure : {false, true}) {
    Document doc(Orientation::kPortrait, measure);
    doc.Cell(10, 10, "x");
    ASSERT_TRUE(doc.error()) << measure;
    EXPECT_EQ(doc.error()->message(), "draw before the first page was added");
  }
}

TEST(DocumentTest, AnEmptyDocumentHasOneBlankPage) {
  Document doc(Orientation::kLandscape);
  EXPECT_DOUBLE_EQ(doc.PageWidth(), 297);
  EXPECT_DOUBLE_EQ(doc.PageHeight(), 210);
  // No page was added, so Bytes has to supply the blank one itself.
  ReadBack pdf(BytesOf(doc));
  EXPECT_EQ(pdf.Pages(), 1);
  // pdfinfo reports points: 297 * 72 / 25.4 = 841.89 and 210 * 72 / 25.4 = 595.276, the landscape
  // size.
  EXPECT_NE(readback::Run("pdfinfo " + pdf.file()).find("841.89 x 595.276"), std::string::npos);
}

// A small layout that crosses pages; drawn the same way measured and for real.
void DrawSample(Document& doc) {
  doc.SetFont(Style::kBold, 14);
  doc.Cell(0, 8, "Heading", "", Move::kNextLine, Align::kCenter);
  doc.SetFont(Style::kRegular, 9);
  // The heading ends at y = 18, and 43 rows of 6 reach 276. The last two rows therefore go to page
  // 2, and the break falls inside the table.
  for (int i = 0; i < 45; ++i) {
    doc.Cell(60, 6, "Subject " + std::to_string(i), "1");
    doc.Cell(30, 6, "45.5", "1", Move::kNextLine, Align::kCenter, true);
  }
  // The 400 letters have no space to wrap at, so both modes must cut them at the same places.
  doc.MultiCell(0, 5, std::string(400, 'x') + " and some words to wrap around the end of the line", "1");
  // A picture that is not there must not put the document into error: the drawn copy still has to
  // give its bytes.
  doc.Image("/no/such/picture.png", 10, 10, 20, 20);
  doc.Line(10, doc.GetY(), 200, doc.GetY());
}

TEST(DocumentTest, MeasuringGivesTheSamePositionsAndPagesWithoutAPdf) {
  auto measured = NewDoc(true);
  auto drawn = NewDoc();
  DrawSample(*measured);
  DrawSample(*drawn);
  EXPECT_FALSE(measured->error());
  EXPECT_EQ(measured->PageCount(), drawn->PageCount());
  EXPECT_EQ(measured->PageCount(), 2);
  EXPECT_DOUBLE_EQ(measured->GetY(), drawn->GetY());
  EXPECT_DOUBLE_EQ(measured->GetX(), drawn->GetX());
  // Asking a measure-only document for bytes fails even though its error() is empty.
  EXPECT_FALSE(measured->Bytes());
  EXPECT_EQ(ReadBack(BytesOf(*drawn)).Pages(), 2);
}

TEST(DocumentTest, ScaleShrinksAroundTheMarginCornerUntilResetOrNewPage) {
  auto doc = NewDoc();
  doc->SetScale(0.5);
  doc->SetXY(110, 110);
  doc->Cell(40, 10, "Half");
  doc->SetScale(1);
  doc->SetXY(110, 150);
  doc->Cell(40, 10, "Full");
  // Set just before the new page so that "Fresh" shows the scale being dropped.
  doc->SetScale(0.5);
  doc->AddPage();  // starts unscaled
  doc->SetXY(110, 110);
  doc->Cell(40, 10, "Fresh");
  ReadBack pdf(BytesOf(*doc));
  const readback::Word half = pdf.Find("Half"), full = pdf.Find("Full"), fresh = pdf.Find("Fresh");
  // Positions are given in unscaled units and shrink towards the margin corner (10, 10), the 1 mm
  // of padding included: 10 + (111 - 10) / 2 = 60.5. In the same way the cell from y = 110 to 120
  // lands between 60 and 65.
  EXPECT_NEAR(half.x0, 10 + (110 + 1 - 10) * 0.5, 0.3);
  EXPECT_GT(half.y0, 60);
  EXPECT_LT(half.y1, 65);
  EXPECT_NEAR(half.y1 - half.y0, (full.y1 - full.y0) / 2, 0.3);
  EXPECT_NEAR(full.x0, 111, 0.3);
  EXPECT_GT(full.y0, 150);
  EXPECT_EQ(fresh.page, 2);
  EXPECT_NEAR(fresh.x0, 111, 0.3);
}

TEST(DocumentTest, ScaledPageBreaksWhereTheScaledCellWouldCross) {
  auto doc = NewDoc();
  doc->SetScale(0.5);
  // Scaled by half, a 10 mm cell at layout y ends at 10 + (y + 10 - 10) / 2: 53 end above 277.
  for (int i = 0; i < 53; ++i) doc->Cell(40, 10, "r" + std::to_string(i), "", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 1);
  // The 53rd cell ended at layout y = 540, which is 275 on paper. This one would end at 550, or
  // 280 on paper, past the break line at 277.
  doc->Cell(40, 10, "over", "", Move::kNextLine);
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_DOUBLE_EQ(doc->GetY(), 20);
  ReadBack pdf(BytesOf(*doc));
  const readback::Word last = pdf.Find("r52");
  EXPECT_EQ(last.page, 1);
  // r52 starts at layout y = 530, so its top is at 270 on paper.
  EXPECT_GT(last.y0, 10 + (530 - 10) * 0.5);
  EXPECT_LT(last.y1, 277);
  EXPECT_EQ(pdf.Find("over").page, 2);
}

}  // namespace
}  // namespace ruro::pdf
