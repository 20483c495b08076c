// Pixel work for pictures: the size checks made before any buffer is allocated,
// fitting a size within a box, box-filter shrinking of interleaved 8-bit pixels
// (RGBA weighted by alpha), and raw RGB(A) pixels made into a Picture ready to embed.
// Pure; safe from any thread. Private to the documents layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/picture.hpp"

namespace ruro::pdf {

// Whether a w × h picture is small enough to decode: each side and the pixel count bounded.
bool SaneSize(long long w, long long h);

struct Size {
  int w, h;
};

// The largest size within max_w × max_h with the picture's proportions (never larger than it is).
Size FitWithin(int w, int h, int max_w, int max_h);

// Box-filter reduction of interleaved 8-bit pixels (channels per pixel) from sw × sh to dw × dh.
std::vector<std::uint8_t> Shrink(const std::vector<std::uint8_t>& src, int sw, int sh, int channels, int dw,
                                 int dh);

// Shrink for RGBA pixels: averaged with alpha as weight, so transparent pixels'
// colour does not bleed in.
std::vector<std::uint8_t> ShrinkRgba(std::vector<std::uint8_t> px, int sw, int sh, int dw, int dh);

// Raw RGB (channels 3) or RGBA (4) pixels to a Picture: reduced to fit max_w × max_h,
// alpha dropped when the picture is fully opaque and kept as a separate plane
// otherwise, each plane compressed once. scaled tells whether it was reduced.
std::shared_ptr<Picture> FromPixels(std::vector<std::uint8_t> px, int w, int h, int channels, int max_w,
                                    int max_h);

}  // namespace ruro::pdf
