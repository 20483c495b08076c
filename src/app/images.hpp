// Card-sized copies of the pictures the program keeps in its "assets" folder: each
// picture scaled once to the size a report card prints it at and kept beside it, so
// an export draws a small file instead of decoding and scaling a large one again.
// A copy is only a cache: the stored path keeps naming the original, a copy older
// than its picture is never drawn, and nothing is written beside a user's own files.
// Each copy is written whole or not at all, so threads making the same copy at once
// are safe; any function may be called from any thread.
#pragma once

#include <string>

#include "pdf/reportcard.hpp"

namespace ruro::app {

// Where the card-sized copy of the picture at path for max_width × max_height pixels
// is kept: beside it, "<file name>.card-<w>x<h>.jpg" for a JPEG name, ".png" otherwise
// (keeping transparency).
std::string CardCopyPath(const std::string& path, int max_width, int max_height);

// Makes the card-sized copy of the picture at path ahead of its first use. False when
// the picture is unusable or the copy could not be written, which only means it is
// made at the first export. A picture that needs no scaling gets no copy (an earlier
// one is removed).
bool MakeCardCopy(const std::string& path, int max_width, int max_height);

// The file to draw the picture at path from at max_width × max_height pixels: its
// card-sized copy when one is there, usable and not older than the picture. Without
// one, a picture in an "assets" folder that has to be scaled gets its copy made now,
// from the decode the drawing then reuses, and path is drawn. Otherwise path itself
// ("" stays "").
std::string CardPicturePath(const std::string& path, int max_width, int max_height);

// input with each of the card's pictures (logo, photo, signatures, stamp) named by the
// file to draw it from at the size the card prints it (CardPicturePath).
pdf::ReportCardInput WithCardCopies(pdf::ReportCardInput input);

}  // namespace ruro::app
