/*
 * Turns an operation's filters into the caption and pattern pairs of a native dialog. Each
 * filter's pattern text is split at ';', trimmed and joined again without blanks or empty pieces.
 */
#include "shell/dialog_file_types.hpp"

#include <string_view>

namespace ruro::shell {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "*.png; *.jpg;" → {"*.png", "*.jpg"}
std::vector<std::string_view> Patterns(std::string_view joined) {
  std::vector<std::string_view> out;
  while (!joined.empty()) {
    const std::size_t cut = joined.find(';');
    if (const std::string_view one = Trim(joined.substr(0, cut)); !one.empty()) out.push_back(one);
    // Stops at the last piece; npos + 1 would wrap to 0 and repeat the text endlessly.
    joined = cut == std::string_view::npos ? std::string_view() : joined.substr(cut + 1);
  }
  return out;
}

// "*.pdf" → "pdf"; "*", "*.*" or "report.*" name no extension of their own.
std::string Extension(std::string_view pattern) {
  if (!pattern.starts_with("*.")) return "";
  const std::string_view ext = pattern.substr(2);
  // A wildcard after the dot cannot complete a typed name.
  if (ext.empty() || ext.find_first_of("*?") != std::string_view::npos) return "";
  return std::string(ext);
}

}  // namespace

DialogFileTypes ToDialogFileTypes(const std::vector<app::FileFilter>& filters) {
  DialogFileTypes out;
  for (const app::FileFilter& filter : filters) {
    const std::vector<std::string_view> patterns = Patterns(filter.pattern);
    if (patterns.empty()) continue;  // the dialog refuses an empty spec
    std::string joined;
    for (std::string_view p : patterns) {
      if (!joined.empty()) joined += ';';
      joined += p;
    }
    const std::string caption = filter.caption.empty() ? joined : filter.caption;
    // Tested before the pair is added, so the first filter that is kept decides: "*.jpg;*.png"
    // gives "jpg", even if an empty filter came before it.
    if (out.types.empty()) out.default_extension = Extension(patterns.front());
    out.types.emplace_back(caption, std::move(joined));
  }
  return out;
}

}  // namespace ruro::shell
