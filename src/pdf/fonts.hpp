// The fonts documents print in: the standard Helvetica faces in WinAnsi, whose
// widths come from libharu's metrics, and Liberation Sans (built into the program,
// with Helvetica's widths) for letters WinAnsi lacks, subset to the letters a
// document uses. Widths are in 1/1000 em. Tables are built once, on first use, and
// only read afterwards; safe from any thread. Private to the documents layer.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

namespace ruro::pdf {

// Styles are indexed as Style: regular, bold, italic.
inline constexpr int kStyles = 3;
inline constexpr const char* kFontNames[kStyles] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"};

// The width of a WinAnsi byte in the standard font of style.
std::uint16_t StandardWidth(int style, unsigned char byte);

// The width of every character the embedded font of style has, rounded down as
// libharu writes them into the PDF.
const std::unordered_map<char32_t, std::uint16_t>& EmbeddedWidths(int style);

// The embedded font of style as a TrueType file with the glyphs of printable ASCII
// and of these characters only (the layouts add dots and dashes of their own), or ""
// when harfbuzz fails.
std::string SubsetFont(int style, const std::set<char32_t>& characters);

}  // namespace ruro::pdf
