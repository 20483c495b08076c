// What a libharu document takes beyond its public interface: pictures as image
// objects (JPEG bytes as they are, raw pixels already Flate-compressed, transparency
// as a soft mask) and a TrueType font from memory. The only code that reaches into
// libharu's internals, so a newer libharu needs looking at here alone.
// Each call works on one document; not thread-safe for one document, independent across documents.
// libharu reports a failure to the document's error handler as well; callers that
// treat it as no error of the document silence the handler and reset the error.
// Private to the documents layer.
#pragma once

#include <hpdf.h>

#include <string>

#include "pdf/picture.hpp"

namespace ruro::pdf {

// The picture added to doc as an image object (with its soft mask when it has
// transparency), ready to draw on any page; nullptr when libharu refuses it.
HPDF_Image EmbedPicture(HPDF_Doc doc, const Picture& picture);

// The TrueType font in file (a whole font file in memory) added to doc with the
// UTF-8 encoding, its subset named with the six-capital tag; nullptr when libharu
// refuses it. HPDF_UseUTFEncodings must have been called on doc once before.
HPDF_Font EmbedTrueTypeFont(HPDF_Doc doc, const std::string& file, const std::string& tag);

// The finished PDF's bytes with the stand-in keys EmbedPicture writes renamed to
// /Filter (libharu drops a /Filter it did not add itself). Both have one length,
// so every offset stays as written.
void RestoreFilterKeys(std::string& pdf);

}  // namespace ruro::pdf
