// Picture files to pixels and back: PNG in every colour type and depth (libpng's
// simplified API), GIF's first frame with its transparent colour (giflib), and
// baseline, progressive and CMYK JPEG (libjpeg-turbo). Decoding scales down to the
// size asked for; a damaged or unknown file yields nullptr, never a crash.
// Pure, working on bytes in memory; safe from any thread. Private to the documents layer.
#pragma once

#include <memory>
#include <string>

#include "pdf/picture.hpp"

namespace ruro::pdf {

// The picture in data (a PNG, JPEG or GIF, told by its first bytes), scaled down
// (never up) to fit max_w × max_h. A JPEG that fits is kept as its own bytes; a
// larger one is decoded at a reduced DCT scale and encoded again; PNG and GIF become
// raw pixels. nullptr when data is no usable picture.
std::shared_ptr<Picture> DecodePicture(const std::string& data, int max_w, int max_h);

// The raw pixels of picture as a PNG file (RGBA when it has transparency); "" on failure.
std::string EncodePng(const Picture& picture);

}  // namespace ruro::pdf
