/*
 * Writes small two-colour pictures by driving libpng, libjpeg and giflib directly. The three
 * writers share no state: each opens its output, describes the pixel format, writes rows split at
 * column w / 2, then finishes and frees the library's object. Order matters throughout, because
 * the header settings must be in place before the first row goes out. A PNG is built whole in
 * memory, while JPEG and GIF go out line by line.
 */
#include "test_pictures.hpp"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace ruro::pdf::testpics {
namespace {

// Binary mode keeps the C library on Windows from turning each 0x0A byte into two. When the open
// fails the constructor throws, so the destructor does not run and fclose never gets a null
// pointer.
struct File {
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
  }
  ~File() { std::fclose(f); }
  FILE* f;
};

}  // namespace

void WritePng(const std::string& path, PngKind kind, int w, int h, Color left, Color right, bool interlaced) {
  File file(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a later failure by jumping back here, where it becomes an exception; file was
  // built before this point, so the throw closes it.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
  png_init_io(png, file.f);
  int color_type = PNG_COLOR_TYPE_RGB, depth = 8, bytes_per_pixel = 3;
  switch (kind) {
    case PngKind::kRgb:
      break;
    case PngKind::kRgba:
      color_type = PNG_COLOR_TYPE_RGBA, bytes_per_pixel = 4;
      break;
    case PngKind::kGreyAlpha:
      color_type = PNG_COLOR_TYPE_GRAY_ALPHA, bytes_per_pixel = 2;
      break;
    case PngKind::kGrey16:
      color_type = PNG_COLOR_TYPE_GRAY, depth = 16, bytes_per_pixel = 2;
      break;
    case PngKind::kPaletteTrns:
      color_type = PNG_COLOR_TYPE_PALETTE, bytes_per_pixel = 1;
      break;
  }
  png_set_IHDR(png, info, w, h, depth, color_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (kind == PngKind::kPaletteTrns) {
    png_color palette[2] = {
        {static_cast<png_byte>(left.r), static_cast<png_byte>(left.g), static_cast<png_byte>(left.b)},
        {static_cast<png_byte>(right.r), static_cast<png_byte>(right.g), static_cast<png_byte>(right.b)}};
    png_byte alpha[2] = {static_cast<png_byte>(left.a), static_cast<png_byte>(right.a)};
    // Palette and alpha go into info before png_write_info, which writes both chunks ahead of the
    // pixels. Entry 0 is the left colour and entry 1 the right, matching the indices the pixel
    // loop stores.
    png_set_PLTE(png, info, palette, 2);
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  std::vector<png_byte> image(static_cast<std::size_t>(w) * h * bytes_per_pixel);
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) {
    png_bytep row = &image[static_cast<std::size_t>(y) * w * bytes_per_pixel];
    rows[y] = row;
    for (int x = 0; x < w; ++x) {
      const Color c = Halves(x, w, left, right);
      png_bytep p = row + static_cast<std::size_t>(x) * bytes_per_pixel;
      switch (kind) {
        case PngKind::kRgb:
          p[0] = c.r, p[1] = c.g, p[2] = c.b;
          break;
        case PngKind::kRgba:
          p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
          break;
        case PngKind::kGreyAlpha:
          p[0] = c.r, p[1] = c.a;
          break;
        case PngKind::kGrey16:
          // Red 200 (0xC8) becomes 0xC8C8 = 51400, which is 200 * 257, so scaling back to 8 bits
          // gives exactly 200.
          p[0] = c.r, p[1] = c.r;
          break;  // big-endian 0xVVVV
        case PngKind::kPaletteTrns:
          p[0] = x < w / 2 ? 0 : 1;
          break;
      }
    }
  }
  // With interlacing on, png_write_image makes the Adam7 passes itself, which is why it needs all
  // the rows at once.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void WriteJpeg(const std::string& path, JpegKind kind, int w, int h, Color left, Color right, int quality) {
  File file(path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.f);
  cinfo.image_width = w;
  cinfo.image_height = h;
  const bool cmyk = kind == JpegKind::kCmykAdobe || kind == JpegKind::kCmykPlain;
  cinfo.input_components = kind == JpegKind::kGrey ? 1 : cmyk ? 4 : 3;
  cinfo.in_color_space = kind == JpegKind::kGrey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality, progression and the
  // marker flag come after, since this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (kind == JpegKind::kProgressive) jpeg_simple_progression(&cinfo);
  // For CMYK input the defaults turn the Adobe marker on.
  if (kind == JpegKind::kCmykPlain) cinfo.write_Adobe_marker = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * cinfo.input_components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = Halves(x, w, left, right);
      JSAMPLE* p = &row[static_cast<std::size_t>(x) * cinfo.input_components];
      if (kind == JpegKind::kGrey) {
        p[0] = c.r;
      } else if (cmyk) {
        // Simple inks without black: C = 255 - R and so on.
        const int ink[4] = {255 - c.r, 255 - c.g, 255 - c.b, 0};
        // Red 200 is 55 of cyan: the Adobe kind stores 200, the plain kind 55. The absent black is
        // stored as 255 or 0.
        for (int i = 0; i < 4; ++i) p[i] = kind == JpegKind::kCmykAdobe ? 255 - ink[i] : ink[i];
      } else {
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void WriteGif(const std::string& path, int w, int h, Color left, Color right) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) throw std::runtime_error("cannot write " + path);
  GifColorType colors[2] = {
      {static_cast<GifByteType>(left.r), static_cast<GifByteType>(left.g), static_cast<GifByteType>(left.b)},
      {static_cast<GifByteType>(right.r), static_cast<GifByteType>(right.g),
       static_cast<GifByteType>(right.b)}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  // giflib writes the version together with the screen descriptor, so it has to be chosen before
  // that call.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 1, 0, map);
  // A GIF pixel is either opaque or the one transparent index, so an alpha such as 128 comes out
  // opaque.
  const int transparent = left.a == 0 ? 0 : right.a == 0 ? 1 : NO_TRANSPARENT_COLOR;
  if (transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const std::size_t len = EGifGCBToExtension(&gcb, ext);
    // A graphics control extension applies to the image after it, so it goes out before the image
    // descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
  }
  // Without a map of its own, the image takes its colours from the screen's map.
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> row(w);
  for (int x = 0; x < w; ++x) row[x] = x < w / 2 ? 0 : 1;
  for (int y = 0; y < h; ++y) EGifPutLine(gif, row.data(), w);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
}

}  // namespace ruro::pdf::testpics
