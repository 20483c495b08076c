// The page's files (markup, scripts, styles, font, images), built into the
// program so that neither transport looks anything up on disk. Immutable;
// safe from any thread.
#pragma once

#include <span>
#include <string_view>

namespace ruro::shell {

struct EmbeddedFile {
  std::string_view path;   // as served, relative to the page's root: "index.html", "src/main.js"
  std::string_view bytes;  // the file's content
};

// Every embedded file, in no particular order.
std::span<const EmbeddedFile> EmbeddedFiles();

struct PageFile {
  std::string_view bytes;
  std::string_view content_type;  // with "; charset=utf-8" for texts
};

// The file served at path ("" and "/" are index.html; a leading "/" is ignored),
// or nothing for a path that names no file.
const PageFile* FindPageFile(std::string_view path);

}  // namespace ruro::shell
