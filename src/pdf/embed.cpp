/*
 * Builds libharu picture and font objects inside an open document, partly by filling the library's
 * own structures directly. What is created ends up in the document's cross-reference table or font
 * list, which then owns it, so failure paths free only what has not been handed over yet.
 * Compressed pictures carry a placeholder key, so the saved bytes must pass through
 * RestoreFilterKeys, or readers would take compressed data for raw pixels.
 */
#include "pdf/embed.hpp"

#include <fmt/core.h>
#include <hpdf_doc.h>      // the document's memory manager, cross-reference table and font list
#include <hpdf_fontdef.h>  // a TrueType font loaded from memory

#include <vector>

namespace ruro::pdf {
namespace {

constexpr const char* kFilterStandIn = "Filte_";  // "/Filte_" and "/Filter" have the same length

// An image XObject whose stream is already Flate-compressed: written as it is,
// which saves compressing the same school pictures again for every card. The
// /Filter key goes in under its stand-in, which RestoreFilterKeys renames.
HPDF_Image FlateImage(HPDF_Doc doc, const std::string& flate, HPDF_UINT w, HPDF_UINT h,
                      const char* color_space) {
  HPDF_Dict image = HPDF_DictStream_New(doc->mmgr, doc->xref);
  if (image == nullptr) return nullptr;
  // libharu checks this class bit before it accepts a dictionary as an image, both for drawing and
  // as a soft mask.
  image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
  // Keeps libharu from compressing the data a second time when it saves.
  image->filter = HPDF_STREAM_FILTER_NONE;
  HPDF_STATUS ret = HPDF_Dict_AddName(image, "Type", "XObject");
  ret += HPDF_Dict_AddName(image, "Subtype", "Image");
  ret += HPDF_Dict_AddNumber(image, "Width", w);
  ret += HPDF_Dict_AddNumber(image, "Height", h);
  ret += HPDF_Dict_AddName(image, "ColorSpace", color_space);
  ret += HPDF_Dict_AddNumber(image, "BitsPerComponent", 8);
  ret += HPDF_Dict_AddName(image, kFilterStandIn, "FlateDecode");
  ret += HPDF_Stream_Write(image->stream, reinterpret_cast<const HPDF_BYTE*>(flate.data()),
                           static_cast<HPDF_UINT>(flate.size()));
  // HPDF_OK is zero, so one failed step makes the sum differ from it. The dictionary is not freed
  // on failure because the cross-reference table already holds it.
  return ret == HPDF_OK ? image : nullptr;
}

}  // namespace

HPDF_Image EmbedPicture(HPDF_Doc doc, const Picture& picture) {
  HPDF_Image img = nullptr;
  const auto w = static_cast<HPDF_UINT>(picture.width), h = static_cast<HPDF_UINT>(picture.height);
  // The compressed form is used only if alpha is absent or compressed too; otherwise colour and
  // alpha both come from the raw pixels. A picture that fits no branch gives nullptr.
  if (!picture.jpeg.empty()) {
    img = HPDF_LoadJpegImageFromMem(doc, reinterpret_cast<const HPDF_BYTE*>(picture.jpeg.data()),
                                    static_cast<HPDF_UINT>(picture.jpeg.size()));
  } else if (!picture.rgb_flate.empty() && (picture.alpha.empty() || !picture.alpha_flate.empty())) {
    img = FlateImage(doc, picture.rgb_flate, w, h, "DeviceRGB");
    if (img != nullptr && !picture.alpha_flate.empty()) {
      HPDF_Image mask = FlateImage(doc, picture.alpha_flate, w, h, "DeviceGray");
      // A failed mask gives up the whole picture rather than drawing it opaque.
      if (mask == nullptr || HPDF_Image_AddSMask(img, mask) != HPDF_OK) img = nullptr;
    }
  } else if (picture.rgb.size() == std::size_t{w} * h * 3) {
    // libharu is told no buffer length here, so the size test above prevents reading past the end:
    // 2 × 2 pixels need 12 colour bytes. Widening w to size_t first keeps a large product from
    // wrapping at 32 bits.
    img = HPDF_LoadRawImageFromMem(doc, picture.rgb.data(), w, h, HPDF_CS_DEVICE_RGB, 8);
    if (img != nullptr && picture.alpha.size() == std::size_t{w} * h) {
      HPDF_Image mask = HPDF_LoadRawImageFromMem(doc, picture.alpha.data(), w, h, HPDF_CS_DEVICE_GRAY, 8);
      if (mask == nullptr || HPDF_Image_AddSMask(img, mask) != HPDF_OK) img = nullptr;
    }
  }
  return img;
}

HPDF_Font EmbedTrueTypeFont(HPDF_Doc doc, const std::string& file, const std::string& tag) {
  HPDF_Stream stream = HPDF_MemStream_New(doc->mmgr, static_cast<HPDF_UINT>(file.size()));
  HPDF_FontDef def = nullptr;
  if (stream != nullptr && HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(file.data()),
                                             static_cast<HPDF_UINT>(file.size())) == HPDF_OK) {
    def = HPDF_TTFontDef_Load(doc->mmgr, stream, HPDF_TRUE);  // owns the stream from here
  } else if (stream != nullptr) {
    HPDF_Stream_Free(stream);
  }
  // HPDF_GetFont below finds the definition by name in this list, so it must be added first; from
  // then on the document frees it.
  if (def != nullptr && HPDF_List_Add(doc->fontdef_list, def) != HPDF_OK) {
    HPDF_FontDef_Free(def);
    def = nullptr;
  }
  if (def == nullptr) return nullptr;
  // libharu takes the tag through a non-const pointer, hence the writable, null-terminated copy.
  std::vector<char> name(tag.begin(), tag.end());
  name.push_back('\0');
  HPDF_TTFontDef_SetTagName(def, name.data());
  return HPDF_GetFont(doc, def->base_font, "UTF-8");
}

void RestoreFilterKeys(std::string& pdf) {
  const std::string stand_in = fmt::format("/{} /FlateDecode", kFilterStandIn);
  for (std::size_t at = pdf.find(stand_in); at != std::string::npos; at = pdf.find(stand_in, at)) {
    pdf.replace(at, 7, "/Filter");
  }
}

}  // namespace ruro::pdf
