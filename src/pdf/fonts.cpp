/*
 * Supplies character widths for laying out text and cuts the embedded font down to the letters a
 * document needs. Two lazily built tables serve every call: one holds the standard fonts' widths
 * by byte, the other the opened embedded faces with their widths by character. SubsetFont works
 * from the same faces the widths were read from, so measured and printed text agree. Style
 * arguments index the arrays unchecked and must be 0 to 2.
 */
#include "pdf/fonts.hpp"

#include <hb-subset.h>
#include <hpdf.h>

#include <algorithm>
#include <array>

#include "pdf/font_files.hpp"

namespace ruro::pdf {
namespace {

using WidthTable = std::array<std::array<std::uint16_t, 256>, kStyles>;

// Glyph widths (1/1000 em) of each WinAnsi byte in each style, taken once from
// libharu's built-in metrics so measuring needs no document.
const WidthTable& Widths() {
  // A function-local static is initialised once even when several threads arrive together. If
  // libharu fails, the affected widths stay 0 for the rest of the run, as there is no second
  // attempt.
  static const WidthTable table = [] {
    WidthTable t{};
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (doc == nullptr) return t;
    for (int s = 0; s < kStyles; ++s) {
      HPDF_Font font = HPDF_GetFont(doc, kFontNames[s], "WinAnsiEncoding");
      if (font == nullptr) continue;
      for (int b = 1; b < 256; ++b) {
        const HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
        t[s][b] = static_cast<std::uint16_t>(HPDF_Font_TextWidth(font, &byte, 1).width);
      }
    }
    HPDF_Free(doc);
    return t;
  }();
  return table;
}

// One style of the embedded font: its face, to subset, and the width of every
// character it has in 1/1000 em, rounded down as libharu writes them into the PDF.
struct EmbeddedFace {
  // Stays open for the life of the program, because SubsetFont reads it on later calls.
  hb_face_t* face = nullptr;
  std::unordered_map<char32_t, std::uint16_t> widths;
};

const std::array<EmbeddedFace, kStyles>& EmbeddedFaces() {
  static const std::array<EmbeddedFace, kStyles> faces = [] {
    std::array<EmbeddedFace, kStyles> f{};
    for (int s = 0; s < kStyles; ++s) {
      const std::string_view file = kLiberationSans[s];
      // Read-only mode lets harfbuzz use the bytes in place, without a copy, so they must outlive
      // the face; data built into the program does.
      hb_blob_t* blob = hb_blob_create(file.data(), static_cast<unsigned>(file.size()),
                                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      f[s].face = hb_face_create(blob, 0);
      // Drops only this reference; the face keeps its own.
      hb_blob_destroy(blob);
      // An immutable face can be shared, which lets several threads subset from it at once.
      hb_face_make_immutable(f[s].face);
      hb_font_t* font = hb_font_create(f[s].face);  // scaled in font units
      const unsigned upem = hb_face_get_upem(f[s].face);
      hb_set_t* characters = hb_set_create();
      hb_face_collect_unicodes(f[s].face, characters);
      // Starting from the invalid value makes hb_set_next return the smallest member first.
      for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(characters, &c);) {
        hb_codepoint_t glyph = 0;
        // A character without a glyph gets no entry, so a failed lookup in the map means the font
        // cannot print it.
        if (!hb_font_get_nominal_glyph(font, c, &glyph)) continue;
        const auto advance = static_cast<unsigned>(hb_font_get_glyph_h_advance(font, glyph));
        // Integer division does the rounding down: with 2048 units per em, an advance of 1366
        // gives 1366000 / 2048 = 666, not the nearer 667.
        f[s].widths.emplace(c, static_cast<std::uint16_t>(advance * 1000 / upem));
      }
      hb_set_destroy(characters);
      hb_font_destroy(font);
    }
    return f;
  }();
  return faces;
}

}  // namespace

std::uint16_t StandardWidth(int style, unsigned char byte) {
  return Widths()[style][byte];
}

const std::unordered_map<char32_t, std::uint16_t>& EmbeddedWidths(int style) {
  return EmbeddedFaces()[style].widths;
}

std::string SubsetFont(int style, const std::set<char32_t>& characters) {
  hb_face_t* face = EmbeddedFaces()[style].face;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return {};
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  // Added even when characters is empty, so a subset covers printable ASCII in any case.
  hb_set_add_range(unicodes, 0x20, 0x7E);
  for (char32_t c : characters) hb_set_add(unicodes, c);
  // libharu embeds these tables and no others: subsetting the rest is wasted time.
  static constexpr hb_tag_t kKept[] = {
      HB_TAG('O', 'S', '/', '2'), HB_TAG('c', 'm', 'a', 'p'), HB_TAG('c', 'v', 't', ' '),
      HB_TAG('f', 'p', 'g', 'm'), HB_TAG('g', 'l', 'y', 'f'), HB_TAG('h', 'e', 'a', 'd'),
      HB_TAG('h', 'h', 'e', 'a'), HB_TAG('h', 'm', 't', 'x'), HB_TAG('l', 'o', 'c', 'a'),
      HB_TAG('m', 'a', 'x', 'p'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'),
      HB_TAG('p', 'r', 'e', 'p')};
  std::array<hb_tag_t, 64> tags{};
  // Goes in as the capacity of tags and comes back as the number of tags written, which bounds the
  // loop below.
  unsigned count = tags.size();
  hb_face_get_table_tags(face, 0, &count, tags.data());
  // Borrowed from input and released with it, so it is not destroyed separately.
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (unsigned i = 0; i < count; ++i) {
    if (std::find(std::begin(kKept), std::end(kKept), tags[i]) == std::end(kKept))
      hb_set_add(dropped, tags[i]);
  }
  hb_face_t* subset = hb_subset_or_fail(face, input);
  // Released before the result is tested, so success and failure both free it.
  hb_subset_input_destroy(input);
  if (subset == nullptr) return {};
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  // The bytes belong to the blob, so they are copied out before it is destroyed.
  std::string out(data == nullptr ? "" : std::string_view(data, size));
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  return out;
}

}  // namespace ruro::pdf
