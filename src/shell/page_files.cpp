/*
 * Finds embedded page files by request path, through an index built on first use that also derives
 * each content type from the extension.
 */
#include "shell/page_files.hpp"

#include <map>
#include <string>

namespace ruro::shell {
namespace {

std::string_view ContentType(std::string_view path) {
  static const struct {
    std::string_view extension, type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
  };
  for (const auto& t : kTypes) {
    if (path.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

const std::map<std::string, PageFile, std::less<>>& Index() {
  // Never freed, so the pointers FindPageFile returns stay valid until the process ends.
  // Initialisation of a local static is thread-safe.
  static const auto* index = [] {
    auto* files = new std::map<std::string, PageFile, std::less<>>;
    for (const EmbeddedFile& f : EmbeddedFiles())
      files->emplace(f.path, PageFile{f.bytes, ContentType(f.path)});
    return files;
  }();
  return *index;
}

}  // namespace

const PageFile* FindPageFile(std::string_view path) {
  // "/src/main.js" is looked up as "src/main.js", and "/" becomes empty and then "index.html".
  // Matching is exact and case-sensitive.
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const auto& index = Index();
  const auto it = index.find(path);
  return it == index.end() ? nullptr : &it->second;
}

}  // namespace ruro::shell
