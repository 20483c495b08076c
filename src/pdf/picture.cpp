#include "pdf/picture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include "base/pending_file.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::pdf {
namespace {

// Limits checked before any pixel buffer is allocated.
constexpr long kMaxSide = 20000;
constexpr long long kMaxPixels = 100'000'000;
constexpr long long kMaxFileBytes = 256LL << 20;

// The cache keeps the school pictures and a few classes worth of learner photos.
constexpr std::size_t kCacheEntries = 256;
constexpr std::size_t kCacheBytes = 64u << 20;

constexpr int kJpegQuality = 85;

constexpr double kPictureDpi = 300;  // pictures are embedded no finer than this at their drawn size
constexpr int kMaxPicturePixels = 6000;

std::atomic<std::uint64_t> scaled_count{0};

bool SaneSize(long long w, long long h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

struct Size {
  int w, h;
};

// The largest size within max_w × max_h with the picture's proportions (never larger than it is).
Size FitWithin(int w, int h, int max_w, int max_h) {
  if (w <= max_w && h <= max_h) return {w, h};
  const double f = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
  return {std::clamp(static_cast<int>(std::lround(w * f)), 1, max_w),
          std::clamp(static_cast<int>(std::lround(h * f)), 1, max_h)};
}

// Box-filter reduction of interleaved 8-bit pixels, one axis at a time.
std::vector<std::uint8_t> Shrink(const std::vector<std::uint8_t>& src, int sw, int sh, int channels, int dw,
                                 int dh) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(dw) * sh * channels);
  for (int dx = 0; dx < dw; ++dx) {
    const int x0 = static_cast<int>(static_cast<long long>(dx) * sw / dw);
    const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(dx + 1) * sw / dw));
    const int n = x1 - x0;
    for (int y = 0; y < sh; ++y) {
      const std::uint8_t* in = &src[(static_cast<std::size_t>(y) * sw + x0) * channels];
      std::uint8_t* out = &rows[(static_cast<std::size_t>(y) * dw + dx) * channels];
      for (int c = 0; c < channels; ++c) {
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) sum += in[i * channels + c];
        out[c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(dw) * dh * channels);
  const std::size_t stride = static_cast<std::size_t>(dw) * channels;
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

std::string Deflate(const std::vector<std::uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::string();
  }
  out.resize(size);
  return out;
}

// Shrink for RGBA pixels: averaged with alpha as weight, so transparent pixels'
// colour does not bleed in.
std::vector<std::uint8_t> ShrinkRgba(std::vector<std::uint8_t> px, int sw, int sh, int dw, int dh) {
  for (std::size_t i = 0, n = static_cast<std::size_t>(sw) * sh; i < n; ++i) {
    const unsigned a = px[i * 4 + 3];
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = static_cast<std::uint8_t>((px[i * 4 + c] * a + 127) / 255);
  }
  px = Shrink(px, sw, sh, 4, dw, dh);
  for (std::size_t i = 0, n = static_cast<std::size_t>(dw) * dh; i < n; ++i) {
    const unsigned a = px[i * 4 + 3];
    for (int c = 0; c < 3 && a != 0; ++c) {
      px[i * 4 + c] = static_cast<std::uint8_t>(std::min(255u, (px[i * 4 + c] * 255u + a / 2) / a));
    }
  }
  return px;
}

// Raw RGB or RGBA pixels to a Picture: reduced to fit, alpha dropped when the
// picture is fully opaque and kept as a separate plane otherwise.
std::shared_ptr<Picture> FromPixels(std::vector<std::uint8_t> px, int w, int h, int channels, int max_w,
                                    int max_h) {
  const std::size_t count = static_cast<std::size_t>(w) * h;
  bool alpha = channels == 4;
  if (alpha) {
    alpha = false;
    for (std::size_t i = 0; i < count && !alpha; ++i) alpha = px[i * 4 + 3] != 255;
  }
  if (channels == 4 && !alpha) {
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

// ---- PNG: libpng's simplified API expands every colour type and depth to 8-bit RGB(A).

std::shared_ptr<Picture> DecodePng(const std::string& data, int max_w, int max_h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return nullptr;
  if (!SaneSize(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  // An untagged 16-bit PNG holds sRGB values, as browsers show them, not linear light.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return FromPixels(std::move(px), static_cast<int>(image.width), static_cast<int>(image.height),
                    alpha ? 4 : 3, max_w, max_h);
}

// ---- GIF: the first frame, on its logical screen, with its transparent colour.

struct GifSource {
  const std::string* data;
  std::size_t pos;
};

int ReadGif(GifFileType* gif, GifByteType* buf, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(len, 0)), src->data->size() - src->pos);
  std::copy_n(src->data->data() + src->pos, n, buf);
  src->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

std::shared_ptr<Picture> DecodeGif(const std::string& data, int max_w, int max_h) {
  GifSource src{&data, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, ReadGif, &err));
  if (!gif) return nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    if (type == TERMINATE_RECORD_TYPE) return nullptr;  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return nullptr;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return nullptr;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colors == nullptr || !SaneSize(desc.Width, desc.Height) || desc.Left < 0 || desc.Top < 0)
      return nullptr;
    // The logical screen, grown to hold a frame larger than itself. A frame placed
    // beyond the screen's edge (a damaged file) is moved back inside rather than the
    // screen grown to reach it, which a few header bytes could make huge.
    const int fw = desc.Width, fh = desc.Height;
    const int w = std::max(gif->SWidth, fw), h = std::max(gif->SHeight, fh);
    if (!SaneSize(w, h)) return nullptr;

    std::vector<GifPixelType> indices(static_cast<std::size_t>(desc.Width) * desc.Height);
    const auto read_row = [&](int row) {
      return DGifGetLine(gif.get(), &indices[static_cast<std::size_t>(row) * desc.Width], desc.Width) !=
             GIF_ERROR;
    };
    if (desc.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
          if (!read_row(row)) return nullptr;
        }
      }
    } else {
      for (int row = 0; row < desc.Height; ++row) {
        if (!read_row(row)) return nullptr;
      }
    }

    std::vector<std::uint8_t> frame(indices.size() * 4, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const int index = indices[i];
      if (index == transparent) continue;
      std::uint8_t* out = &frame[i * 4];
      if (index < colors->ColorCount) {
        const GifColorType& c = colors->Colors[index];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
      }
      out[3] = 255;
    }
    if (w == fw && h == fh) return FromPixels(std::move(frame), w, h, 4, max_w, max_h);

    // A frame smaller than the screen is scaled on its own and placed on a
    // transparent screen of the picture's final size, so the empty part costs
    // nothing however large the header says the screen is.
    const int left = std::min(desc.Left, w - fw), top = std::min(desc.Top, h - fh);
    const Size fit = FitWithin(w, h, max_w, max_h);
    const auto scaled = [](int v, int from, int to) {
      return static_cast<int>(static_cast<long long>(v) * to / from);
    };
    const int x0 = scaled(left, w, fit.w), y0 = scaled(top, h, fit.h);
    const int dw = std::clamp(scaled(left + fw, w, fit.w) - x0, 1, fit.w - x0);
    const int dh = std::clamp(scaled(top + fh, h, fit.h) - y0, 1, fit.h - y0);
    if (dw != fw || dh != fh) frame = ShrinkRgba(std::move(frame), fw, fh, dw, dh);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(fit.w) * fit.h * 4, 0);
    for (int row = 0; row < dh; ++row) {
      std::memcpy(&px[((static_cast<std::size_t>(y0) + row) * fit.w + x0) * 4],
                  &frame[static_cast<std::size_t>(row) * dw * 4], static_cast<std::size_t>(dw) * 4);
    }
    auto picture = FromPixels(std::move(px), fit.w, fit.h, 4, max_w, max_h);
    picture->scaled = fit.w != w || fit.h != h;
    return picture;
  }
}

// ---- JPEG: libjpeg-turbo with a setjmp error manager. A JPEG that already fits
// is embedded as it is after a quick check that it decodes to the end; a larger
// one is decoded at a reduced DCT scale and encoded again.

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool truncated;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void JpegWarning(j_common_ptr cinfo, int level) {
  // Data that ends early is "completed" by libjpeg with grey; for us the file is damaged.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<JpegErrors*>(cinfo->err)->truncated = true;
}

void JpegSilent(j_common_ptr) {}

void InitErrors(JpegErrors* errors) {
  jpeg_std_error(&errors->mgr);
  errors->mgr.error_exit = JpegFail;
  errors->mgr.emit_message = JpegWarning;
  errors->mgr.output_message = JpegSilent;
  errors->truncated = false;
}

// Everything a decode touches lives here, outside the frames longjmp skips.
struct JpegDecode {
  const std::string* data = nullptr;
  int max_w = 0, max_h = 0;
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  // Results.
  int src_w = 0, src_h = 0, components = 0;
  bool adobe = false;
  bool pass_through = false;
  int out_w = 0, out_h = 0;
  std::vector<std::uint8_t> px;
};

// The body of a decode; errors leave through longjmp, so it keeps no objects of its own.
void DecodeJpegBody(JpegDecode* d) {
  jpeg_decompress_struct* cinfo = &d->cinfo;
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(d->data->data()),
               static_cast<unsigned long>(d->data->size()));
  jpeg_read_header(cinfo, TRUE);
  d->src_w = static_cast<int>(cinfo->image_width);
  d->src_h = static_cast<int>(cinfo->image_height);
  d->components = cinfo->num_components;
  d->adobe = cinfo->saw_Adobe_marker;
  if (!SaneSize(cinfo->image_width, cinfo->image_height)) return;
  if (d->components == 1) {
    cinfo->out_color_space = JCS_GRAYSCALE;
  } else if (d->components == 3) {
    cinfo->out_color_space = JCS_RGB;
  } else if (d->components == 4) {
    cinfo->out_color_space = JCS_CMYK;
  } else {
    return;
  }
  const Size fit = FitWithin(d->src_w, d->src_h, d->max_w, d->max_h);
  // libharu and PDF readers take Huffman-coded 8-bit JPEGs; CMYK must carry
  // Adobe's inverted values, which is how libharu labels every CMYK JPEG.
  d->pass_through = fit.w == d->src_w && fit.h == d->src_h && !cinfo->arith_code &&
                    cinfo->data_precision == 8 && (d->components != 4 || d->adobe);
  if (d->pass_through) {
    // Only checking that it decodes: the smallest scale and the fastest methods.
    cinfo->scale_num = 1;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
  } else {
    // The smallest DCT scale (n/8) that keeps at least three quarters of the size
    // wanted; the box filter takes it the rest of the way.
    int n = fit.w == d->src_w && fit.h == d->src_h ? 8 : 1;
    while (n < 8 && (static_cast<long long>(d->src_w) * n < 6LL * fit.w ||
                     static_cast<long long>(d->src_h) * n < 6LL * fit.h)) {
      ++n;
    }
    cinfo->scale_num = static_cast<unsigned>(n);
  }
  cinfo->scale_denom = 8;
  jpeg_start_decompress(cinfo);
  d->out_w = static_cast<int>(cinfo->output_width);
  d->out_h = static_cast<int>(cinfo->output_height);
  const std::size_t stride = static_cast<std::size_t>(d->out_w) * cinfo->output_components;
  d->px.resize(stride * d->out_h);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = &d->px[stride * cinfo->output_scanline];
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
}

bool DecodeJpeg(JpegDecode* d) {
  d->cinfo.err = &d->errors.mgr;
  InitErrors(&d->errors);
  if (setjmp(d->errors.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  jpeg_create_decompress(&d->cinfo);
  DecodeJpegBody(d);
  jpeg_destroy_decompress(&d->cinfo);
  return d->out_w > 0 && !d->errors.truncated;
}

struct JpegEncode {
  const std::uint8_t* px = nullptr;
  int w = 0, h = 0, components = 0;
  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
};

void EncodeJpegBody(JpegEncode* e) {
  jpeg_compress_struct* cinfo = &e->cinfo;
  jpeg_mem_dest(cinfo, &e->out, &e->out_size);
  cinfo->image_width = static_cast<JDIMENSION>(e->w);
  cinfo->image_height = static_cast<JDIMENSION>(e->h);
  cinfo->input_components = e->components;
  cinfo->in_color_space = e->components == 1 ? JCS_GRAYSCALE : e->components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(cinfo);  // CMYK is written with an Adobe marker
  jpeg_set_quality(cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(e->w) * e->components;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(&e->px[stride * cinfo->next_scanline]);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

bool EncodeJpeg(JpegEncode* e) {
  e->cinfo.err = &e->errors.mgr;
  InitErrors(&e->errors);
  if (setjmp(e->errors.jump)) {
    jpeg_destroy_compress(&e->cinfo);
    std::free(e->out);
    e->out = nullptr;
    return false;
  }
  jpeg_create_compress(&e->cinfo);
  EncodeJpegBody(e);
  jpeg_destroy_compress(&e->cinfo);
  return true;
}

std::shared_ptr<Picture> DecodeJpegFile(const std::string& data, int max_w, int max_h) {
  auto d = std::make_unique<JpegDecode>();
  d->data = &data;
  d->max_w = max_w;
  d->max_h = max_h;
  if (!DecodeJpeg(d.get())) return nullptr;
  auto picture = std::make_shared<Picture>();
  picture->jpeg_components = d->components;
  if (d->pass_through) {
    picture->width = d->src_w;
    picture->height = d->src_h;
    picture->jpeg = data;
    picture->jpeg_adobe_inverted = d->components == 4;
    return picture;
  }
  const Size fit = FitWithin(d->out_w, d->out_h, max_w, max_h);
  if (fit.w != d->out_w || fit.h != d->out_h) {
    d->px = Shrink(d->px, d->out_w, d->out_h, d->components, fit.w, fit.h);
  }
  // CMYK without Adobe's marker holds plain ink values; the new file is Adobe's kind.
  if (d->components == 4 && !d->adobe) {
    for (auto& v : d->px) v = static_cast<std::uint8_t>(255 - v);
  }
  auto e = std::make_unique<JpegEncode>();
  e->px = d->px.data();
  e->w = fit.w;
  e->h = fit.h;
  e->components = d->components;
  if (!EncodeJpeg(e.get())) return nullptr;
  picture->width = fit.w;
  picture->height = fit.h;
  picture->jpeg.assign(reinterpret_cast<const char*>(e->out), e->out_size);
  picture->jpeg_adobe_inverted = d->components == 4;
  picture->scaled = true;
  std::free(e->out);
  return picture;
}

std::shared_ptr<Picture> DecodeAny(const std::string& data, int max_w, int max_h) {
  const std::string_view head(data.data(), std::min<std::size_t>(data.size(), 8));
  if (head == std::string_view("\x89PNG\r\n\x1a\n", 8)) return DecodePng(data, max_w, max_h);
  if (head.substr(0, 3) == "\xFF\xD8\xFF") return DecodeJpegFile(data, max_w, max_h);
  if (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a") return DecodeGif(data, max_w, max_h);
  return nullptr;
}

std::shared_ptr<Picture> Decode(const std::string& data, int max_w, int max_h) {
  auto picture = DecodeAny(data, max_w, max_h);
  if (picture && picture->scaled) ++scaled_count;
  return picture;
}

// The picture's pixels as a PNG file (RGBA when it has transparency); "" on failure.
std::string EncodePng(const Picture& picture) {
  const bool alpha = !picture.alpha.empty();
  std::vector<std::uint8_t> rgba;
  if (alpha) {
    rgba.resize(picture.alpha.size() * 4);
    for (std::size_t i = 0; i < picture.alpha.size(); ++i) {
      std::memcpy(&rgba[i * 4], &picture.rgb[i * 3], 3);
      rgba[i * 4 + 3] = picture.alpha[i];
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const void* px = alpha ? rgba.data() : picture.rgb.data();
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, px, 0, nullptr)) return std::string();
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, px, 0, nullptr)) return std::string();
  out.resize(size);
  return out;
}

// ---- The process-wide cache of decoded pictures, most recently used first.

struct CacheKey {
  std::string path;
  long long size;
  long long mtime_ns;
  int max_w, max_h;
  bool operator==(const CacheKey&) const = default;
};

struct CacheEntry {
  CacheKey key;
  std::shared_ptr<const Picture> picture;  // null: the file is not a usable picture
  std::size_t bytes;
};

class PictureCache {
 public:
  // Found: the picture (possibly null); not found: nullopt.
  std::optional<std::shared_ptr<const Picture>> Find(const CacheKey& key) {
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key == key) {
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().picture;
      }
    }
    return std::nullopt;
  }

  void Put(CacheKey key, std::shared_ptr<const Picture> picture) {
    std::size_t bytes = key.path.size() + sizeof(CacheEntry);
    if (picture) bytes += picture->jpeg.size() + picture->rgb.size() + picture->alpha.size();
    if (bytes > kCacheBytes) return;
    std::lock_guard lock(mu_);
    entries_.remove_if([&](const CacheEntry& e) {
      if (!(e.key == key)) return false;
      bytes_ -= e.bytes;
      return true;
    });
    entries_.push_front(CacheEntry{std::move(key), std::move(picture), bytes});
    bytes_ += bytes;
    while (entries_.size() > kCacheEntries || bytes_ > kCacheBytes) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

 private:
  std::mutex mu_;
  std::list<CacheEntry> entries_;
  std::size_t bytes_ = 0;
};

PictureCache& Cache() {
  static PictureCache* cache = new PictureCache;  // never destroyed: may be used during exit
  return *cache;
}

std::optional<std::string> ReadWholeFile(const std::string& path, long long expected_size) {
  std::ifstream in(platform::FromUtf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(expected_size), '\0');
  in.read(data.data(), expected_size);
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

bool Stat(const std::string& path, platform::File::Info& st) {
  auto info = platform::StatPath(path);
  if (info) st = *info;
  return info && st.regular && st.size <= kMaxFileBytes;
}

// The picture in the card-sized copy, when there is one made since the original last changed.
std::shared_ptr<Picture> FromCopy(const std::string& copy, const platform::File::Info& original, int max_w,
                                  int max_h) {
  platform::File::Info st;
  if (!Stat(copy, st) || st.modified_ns < original.modified_ns) return nullptr;
  auto data = ReadWholeFile(copy, st.size);
  return data ? Decode(*data, max_w, max_h) : nullptr;
}

// Writes the copy of a scaled picture, unless the original changed while it was decoded (the
// copy would then be newer than a picture it does not show). Two threads writing the same
// copy each write a temporary file of their own and rename it over the copy, so it is never
// half written; a failure only means the picture is scaled again next time.
bool KeepCopy(const std::string& path, const platform::File::Info& decoded, const Picture& picture,
              const std::string& copy) {
  platform::File::Info now;
  if (!Stat(path, now) || now.size != decoded.size || now.modified_ns != decoded.modified_ns) return false;
  const std::string bytes = picture.jpeg.empty() ? EncodePng(picture) : picture.jpeg;
  return !bytes.empty() && WriteFileAtomically(copy, bytes).has_value();
}

bool InAssetsFolder(const std::string& path) {
  return platform::FromUtf8(path).parent_path().filename() == "assets";
}

}  // namespace

int PicturePixels(double mm) {
  const double px = std::ceil(mm / 25.4 * kPictureDpi);
  return static_cast<int>(std::clamp(px, 1.0, static_cast<double>(kMaxPicturePixels)));
}

std::string CardCopyPath(const std::string& path, int max_width, int max_height) {
  std::string ext = platform::ToUtf8(platform::FromUtf8(path).extension());
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return fmt::format("{}.card-{}x{}.{}", path, max_width, max_height,
                     ext == ".jpg" || ext == ".jpeg" ? "jpg" : "png");
}

std::shared_ptr<const Picture> LoadPicture(const std::string& path, int max_width, int max_height) {
  if (path.empty() || max_width <= 0 || max_height <= 0) return nullptr;
  platform::File::Info st;
  if (!Stat(path, st)) return nullptr;
  CacheKey key{path, static_cast<long long>(st.size), static_cast<long long>(st.modified_ns), max_width,
               max_height};
  if (auto hit = Cache().Find(key)) return *hit;
  // Decoded outside the lock; two threads may both decode a new picture, which is harmless.
  // A file that cannot be read now may be readable later without a new mtime, so only decodes are kept.
  const std::string copy = CardCopyPath(path, max_width, max_height);
  std::shared_ptr<const Picture> picture = FromCopy(copy, st, max_width, max_height);
  if (!picture) {
    auto data = ReadWholeFile(path, key.size);
    if (!data) return nullptr;
    picture = Decode(*data, max_width, max_height);
    if (picture && picture->scaled && InAssetsFolder(path)) KeepCopy(path, st, *picture, copy);
  }
  Cache().Put(std::move(key), picture);
  return picture;
}

bool MakeCardCopy(const std::string& path, int max_width, int max_height) {
  platform::File::Info st;
  if (max_width <= 0 || max_height <= 0 || !Stat(path, st)) return false;
  auto data = ReadWholeFile(path, st.size);
  if (!data) return false;
  const auto picture = Decode(*data, max_width, max_height);
  if (!picture) return false;
  const std::string copy = CardCopyPath(path, max_width, max_height);
  if (!picture->scaled) {
    platform::RemoveFile(copy);  // an earlier, larger picture's
    return true;
  }
  return KeepCopy(path, st, *picture, copy);
}

std::uint64_t PicturesScaled() {
  return scaled_count.load();
}

}  // namespace ruro::pdf
