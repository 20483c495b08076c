/*
 * Turns decoded interleaved 8-bit pixels into a Picture. FromPixels first drops an alpha channel
 * that is opaque throughout, then asks FitWithin for the target size and reduces through Shrink or
 * ShrinkRgba when that differs. Last it splits colour from alpha and deflates each plane. The
 * index arithmetic relies on positive sides and a buffer of width * height * channels bytes, so
 * SaneSize belongs before decoding.
 */
#include "pdf/pixels.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ruro::pdf {
namespace {

// Limits checked before any pixel buffer is allocated.
constexpr long kMaxSide = 20000;
constexpr long long kMaxPixels = 100'000'000;

std::string Deflate(const std::vector<std::uint8_t>& bytes) {
  // compressBound gives the worst-case length, so the output always has room; compress2 then
  // overwrites size with the length used. Failure yields an empty string.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::string();
  }
  out.resize(size);
  return out;
}

}  // namespace

bool SaneSize(long long w, long long h) {
  // The sides are tested before the product, so w * h cannot overflow. 20000 × 5000 just passes,
  // 20000 × 5001 does not.
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

Size FitWithin(int w, int h, int max_w, int max_h) {
  if (w <= max_w && h <= max_h) return {w, h};
  // The tighter side sets the factor: 4000 × 3000 into 600 × 600 gives 0.15, hence 600 × 450. The
  // clamp keeps a very thin picture at least 1 pixel thick.
  const double f = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
  return {std::clamp(static_cast<int>(std::lround(w * f)), 1, max_w),
          std::clamp(static_cast<int>(std::lround(h * f)), 1, max_h)};
}

// Box-filter reduction of interleaved 8-bit pixels, one axis at a time.
std::vector<std::uint8_t> Shrink(const std::vector<std::uint8_t>& src, int sw, int sh, int channels, int dw,
                                 int dh) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(dw) * sh * channels);
  for (int dx = 0; dx < dw; ++dx) {
    // Output column dx averages source columns x0 up to but not including x1. Going from 10 to 4
    // the ranges are 0-2, 2-5, 5-7 and 7-10, with no gap or overlap.
    const int x0 = static_cast<int>(static_cast<long long>(dx) * sw / dw);
    const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(dx + 1) * sw / dw));
    const int n = x1 - x0;
    for (int y = 0; y < sh; ++y) {
      const std::uint8_t* in = &src[(static_cast<std::size_t>(y) * sw + x0) * channels];
      std::uint8_t* out = &rows[(static_cast<std::size_t>(y) * dw + dx) * channels];
      for (int c = 0; c < channels; ++c) {
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) sum += in[i * channels + c];
        // Adding n / 2 rounds to nearest rather than down.
        out[c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(dw) * dh * channels);
  const std::size_t stride = static_cast<std::size_t>(dw) * channels;
  // The vertical pass sums whole rows at once, reading memory in order.
  std::vector<unsigned> sums(stride);
  for (int dy = 0; dy < dh; ++dy) {
    const int y0 = static_cast<int>(static_cast<long long>(dy) * sh / dh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(dy + 1) * sh / dh));
    const unsigned n = static_cast<unsigned>(y1 - y0);
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* in = &rows[static_cast<std::size_t>(y) * stride];
      for (std::size_t i = 0; i < stride; ++i) sums[i] += in[i];
    }
    std::uint8_t* out = &dst[static_cast<std::size_t>(dy) * stride];
    for (std::size_t i = 0; i < stride; ++i) out[i] = static_cast<std::uint8_t>((sums[i] + n / 2) / n);
  }
  return dst;
}

std::vector<std::uint8_t> ShrinkRgba(std::vector<std::uint8_t> px, int sw, int sh, int dw, int dh) {
  // Colour is multiplied by alpha before averaging and divided back after. Opaque 255 beside a
  // transparent pixel averages to 128 with alpha 128, which restores to 255.
  for (std::size_t i = 0, n = static_cast<std::size_t>(sw) * sh; i < n; ++i) {
    const unsigned a = px[i * 4 + 3];
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = static_cast<std::uint8_t>((px[i * 4 + c] * a + 127) / 255);
  }
  px = Shrink(px, sw, sh, 4, dw, dh);
  for (std::size_t i = 0, n = static_cast<std::size_t>(dw) * dh; i < n; ++i) {
    const unsigned a = px[i * 4 + 3];
    // Alpha 0 is skipped, as it would divide by zero.
    for (int c = 0; c < 3 && a != 0; ++c) {
      px[i * 4 + c] = static_cast<std::uint8_t>(std::min(255u, (px[i * 4 + c] * 255u + a / 2) / a));
    }
  }
  return px;
}

std::shared_ptr<Picture> FromPixels(std::vector<std::uint8_t> px, int w, int h, int channels, int max_w,
                                    int max_h) {
  const std::size_t count = static_cast<std::size_t>(w) * h;
  bool alpha = channels == 4;
  if (alpha) {
    alpha = false;
    for (std::size_t i = 0; i < count && !alpha; ++i) alpha = px[i * 4 + 3] != 255;
  }
  if (channels == 4 && !alpha) {
    // Packs in place from the front: the write position never passes the read position, but the
    // two can overlap, hence memmove.
    for (std::size_t i = 0; i < count; ++i) std::memmove(&px[i * 3], &px[i * 4], 3);
    px.resize(count * 3);
    channels = 3;
  }
  const Size fit = FitWithin(w, h, max_w, max_h);
  const bool scaled = fit.w != w || fit.h != h;
  if (scaled) {
    px = alpha ? ShrinkRgba(std::move(px), w, h, fit.w, fit.h) : Shrink(px, w, h, channels, fit.w, fit.h);
    w = fit.w;
    h = fit.h;
  }
  auto picture = std::make_shared<Picture>();
  picture->scaled = scaled;
  picture->width = w;
  picture->height = h;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (!alpha) {
    picture->rgb = std::move(px);
  } else {
    picture->rgb.resize(n * 3);
    picture->alpha.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(&picture->rgb[i * 3], &px[i * 4], 3);
      picture->alpha[i] = px[i * 4 + 3];
    }
    picture->alpha_flate = Deflate(picture->alpha);
  }
  picture->rgb_flate = Deflate(picture->rgb);
  return picture;
}

}  // namespace ruro::pdf
