#include "pdf/codecs.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>

#include "pdf/pixels.hpp"

namespace ruro::pdf {
namespace {

constexpr int kJpegQuality = 85;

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

}  // namespace

std::shared_ptr<Picture> DecodePicture(const std::string& data, int max_w, int max_h) {
  const std::string_view head(data.data(), std::min<std::size_t>(data.size(), 8));
  if (head == std::string_view("\x89PNG\r\n\x1a\n", 8)) return DecodePng(data, max_w, max_h);
  if (head.substr(0, 3) == "\xFF\xD8\xFF") return DecodeJpegFile(data, max_w, max_h);
  if (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a") return DecodeGif(data, max_w, max_h);
  return nullptr;
}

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

}  // namespace ruro::pdf
