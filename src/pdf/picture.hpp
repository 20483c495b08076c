// Pictures for documents: a PNG, JPEG or GIF file decoded and scaled down to what
// the page needs, ready to embed, and kept in a process-wide cache of decoded
// pictures. Files are only read, never written: a card-sized copy of a large picture
// is the program's to make (app/images.hpp) and is loaded here like any other file.
// A file that is missing, damaged or of another kind yields nullptr, never a crash.
// Thread-safe: LoadPicture may be called from any thread; results are immutable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruro::pdf {

struct Picture {
  int width = 0;  // pixels, after any scaling down
  int height = 0;
  // Exactly one form is filled: JPEG bytes to embed as they are (baseline,
  // progressive or CMYK, colour or grey), or raw 8-bit pixels.
  std::string jpeg;
  int jpeg_components = 0;           // 1 grey, 3 RGB, 4 CMYK
  bool jpeg_adobe_inverted = false;  // CMYK stored inverted, Adobe's way (always so for CMYK here:
                                     // libharu labels every CMYK JPEG as inverted)
  std::vector<std::uint8_t> rgb;     // width * height * 3 when raw
  std::vector<std::uint8_t> alpha;   // width * height when the picture has transparency, else empty
  // rgb and alpha zlib-compressed once, so every document that shows the picture
  // embeds the same compressed stream instead of compressing it again.
  std::string rgb_flate;
  std::string alpha_flate;
  // Made smaller than the file (or a JPEG encoded again): worth keeping a card-sized copy of.
  bool scaled = false;
};

// Pixels for a drawn length in mm: pictures are embedded no finer than about 300 dpi.
int PicturePixels(double mm);

// A file larger than this is not read as a picture.
inline constexpr long long kMaxPictureFileBytes = 256LL << 20;

// The picture at path, scaled down (never up) so that neither side exceeds
// max_width × max_height pixels, keeping proportions. nullptr when unusable.
// Recently loaded pictures (and files found unusable) are kept, keyed by path,
// file size, modification time and the maximum size, so a class's cards decode the
// school's pictures once. A JPEG that fits is kept as its own bytes; a larger one
// is decoded at a reduced DCT scale and encoded again; PNG and GIF become raw pixels.
std::shared_ptr<const Picture> LoadPicture(const std::string& path, int max_width, int max_height);

// The picture as a file of its own, to keep as a card-sized copy: its JPEG bytes, or
// its pixels as a PNG (with transparency when it has any); "" when it cannot be encoded.
std::string PictureFile(const Picture& picture);

// A picture a page is going to draw: its file and its drawn size in mm.
struct PictureUse {
  std::string path;
  double w = 0, h = 0;
};
// Decodes the pictures ahead on every core, so that drawing them finds them ready.
// Empty paths, repeats and unusable files are fine.
void PreloadPictures(const std::vector<PictureUse>& pictures);

// How many times a picture file was decoded and scaled down (or encoded again) for
// its drawn size since the program started: the work card-sized copies save.
std::uint64_t PicturesScaled();

}  // namespace ruro::pdf
