// The file types a native file dialog lists, from the filters an operation
// gives: Windows' dialogs take (caption, "*.png;*.jpg") pairs and a default
// extension that completes a name typed without one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/dialogs.hpp"

namespace ruro::shell {

struct DialogFileTypes {
  std::vector<std::pair<std::string, std::string>> types;  // caption, patterns joined by ';'
  std::string default_extension;                           // "pdf"; "" when the first pattern names none
};

DialogFileTypes ToDialogFileTypes(const std::vector<app::FileFilter>& filters);

}  // namespace ruro::shell
