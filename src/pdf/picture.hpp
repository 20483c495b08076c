// Pictures for documents: a PNG, JPEG or GIF file decoded and scaled down to what
// the page needs, ready to embed. Decoding uses libpng, libjpeg-turbo and giflib;
// a file that is missing, damaged or of another kind yields nullptr, never a crash.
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

// The picture at path, scaled down (never up) so that neither side exceeds
// max_width × max_height pixels, keeping proportions. nullptr when unusable.
// Recently loaded pictures (and files found unusable) are kept, keyed by path,
// file size, modification time and the maximum size, so a class's cards decode the
// school's pictures once. A JPEG that fits is kept as its own bytes; a larger one
// is decoded at a reduced DCT scale and encoded again; PNG and GIF become raw pixels.
// A picture that had to be scaled is read from its card-sized copy (below) when one
// is there and not older than it; without one, the copy is made on this first use
// when the picture lives in an "assets" folder (the program's own copies of chosen
// pictures: nothing is written beside a user's own files).
std::shared_ptr<const Picture> LoadPicture(const std::string& path, int max_width, int max_height);

// Where the card-sized copy of the picture at path for max_width × max_height is kept:
// beside it, "<file name>.card-<w>x<h>.jpg" for a JPEG name, ".png" otherwise (keeping
// transparency). The stored path keeps naming the original; the copy is only a cache.
std::string CardCopyPath(const std::string& path, int max_width, int max_height);

// Makes the card-sized copy of the picture at path ahead of its first use, written
// whole or not at all. False when the picture is unusable or the copy could not be
// written, which only means it is scaled at its first use. A picture that needs no
// scaling gets no copy (an earlier one is removed).
bool MakeCardCopy(const std::string& path, int max_width, int max_height);

// How many times a picture file was decoded and scaled down (or encoded again) for
// its drawn size since the program started: the work card-sized copies save.
std::uint64_t PicturesScaled();

}  // namespace ruro::pdf
