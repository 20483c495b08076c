// Feeds arbitrary bytes along the path a logo, signature or learner photo takes into
// a PDF: written to a file, loaded by Document::Image, embedded, and the document
// finished. Each input is drawn twice, at the largest size a layout draws and at one
// small enough to scale every picture down. Checks what LoadPicture promises:
// nothing, or one consistent picture within the size asked for whose compressed
// planes hold its pixels; and a document that finishes whatever the file held.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "pdf/document.hpp"
#include "pdf/picture.hpp"

namespace {

using ruro::fuzz::Check;
using ruro::pdf::Picture;

// Drawn sizes in mm: a report card's signature box, the largest picture a layout
// draws, and a tiny box that makes every picture shrink; with the pixel limits
// Document::Image derives from them (300 dpi), so LoadPicture below finds what the
// document decoded.
struct Use {
  double w_mm, h_mm;
  int max_w, max_h;
};
constexpr Use kUses[] = {{40, 22, 473, 260}, {2, 1, 24, 12}};

// Larger planes are not inflated again to compare: it would only slow the run.
constexpr std::size_t kMaxCompared = 4u << 20;

bool Inflates(const std::string& flate, const std::vector<std::uint8_t>& want) {
  std::vector<std::uint8_t> got(want.size() + 1);
  uLongf size = static_cast<uLongf>(got.size());
  return uncompress(got.data(), &size, reinterpret_cast<const Bytef*>(flate.data()),
                    static_cast<uLong>(flate.size())) == Z_OK &&
         size == want.size() && std::equal(want.begin(), want.end(), got.begin());
}

void CheckPicture(const Picture& p, const Use& use) {
  Check(p.width >= 1 && p.width <= use.max_w && p.height >= 1 && p.height <= use.max_h);
  const std::size_t pixels = static_cast<std::size_t>(p.width) * p.height;
  if (!p.jpeg.empty()) {
    Check(p.rgb.empty() && p.alpha.empty());
    Check(p.jpeg_components == 1 || p.jpeg_components == 3 || p.jpeg_components == 4);
    Check(p.jpeg_adobe_inverted == (p.jpeg_components == 4));
    return;
  }
  Check(p.rgb.size() == pixels * 3 && (p.alpha.empty() || p.alpha.size() == pixels));
  Check(!p.rgb_flate.empty() && p.alpha_flate.empty() == p.alpha.empty());
  if (p.rgb.size() <= kMaxCompared) {
    Check(Inflates(p.rgb_flate, p.rgb));
    if (!p.alpha.empty()) Check(Inflates(p.alpha_flate, p.alpha));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ruro::fuzz::ScratchFolder folder("picture-fuzz");
  // A new name per input: the picture cache knows a file by path, size and
  // modification time, and two inputs of one size written within a clock tick
  // would otherwise share the first one's picture.
  static unsigned long count = 0;
  const std::string path = (folder.path() / std::to_string(++count)).string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good());
  }

  ruro::pdf::Document doc(ruro::pdf::Orientation::kPortrait);
  doc.AddPage();
  for (const Use& use : kUses) {
    doc.Image(path, 10, 10, use.w_mm, use.h_mm);
    if (auto picture = ruro::pdf::LoadPicture(path, use.max_w, use.max_h)) CheckPicture(*picture, use);
  }
  auto bytes = doc.Bytes();
  Check(bytes.has_value() && bytes->starts_with("%PDF-"));
  unlink(path.c_str());
  return 0;
}
