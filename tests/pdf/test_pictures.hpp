// Small picture files made for the tests with libpng, libjpeg and giflib, each
// split into a left and a right half of known colours (or transparency).
#pragma once

#include <cstdint>
#include <string>

namespace ruro::pdf::testpics {

struct Color {
  int r, g, b, a = 255;
};

// Pixel (x, y) of a w-wide picture: `left` in the left half, `right` in the other.
inline Color Halves(int x, int w, Color left, Color right) {
  return x < w / 2 ? left : right;
}

enum class PngKind {
  kRgb,          // 8-bit RGB
  kRgba,         // 8-bit RGBA
  kGreyAlpha,    // 8-bit grey + alpha (grey from the red channel)
  kGrey16,       // 16-bit grey (grey from the red channel)
  kPaletteTrns,  // 8-bit palette of the two colours, tRNS from their alpha
};

// A w × h PNG of the two halves; interlaced (Adam7) when asked.
void WritePng(const std::string& path, PngKind kind, int w, int h, Color left, Color right,
              bool interlaced = false);

enum class JpegKind { kBaseline, kProgressive, kGrey, kCmykAdobe, kCmykPlain };

// A w × h JPEG of the two halves. Grey uses the red channel; CMYK stores the
// colour as inks, inverted (Adobe's way, with its marker) or plain (no marker).
void WriteJpeg(const std::string& path, JpegKind kind, int w, int h, Color left, Color right,
               int quality = 92);

// A w × h GIF of the two halves; a half with alpha 0 is the transparent colour.
void WriteGif(const std::string& path, int w, int h, Color left, Color right);

}  // namespace ruro::pdf::testpics
