// Dialogs is how the application asks the user for a file: an open-file request
// answers the chosen path, a save-file request the path to write. Each transport
// (desktop window, browser mode) implements it; tests use a scripted one.
// Implementations must be safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"

namespace ruro::app {

struct FileFilter {
  std::string caption;  // "Image Files (*.png, *.jpg, *.jpeg)"
  std::string pattern;  // "*.png;*.jpg;*.jpeg"
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  friend bool operator==(const OpenFileRequest&, const OpenFileRequest&) = default;
};

struct SaveFileRequest {
  std::string title;
  std::string default_name;
  std::vector<FileFilter> filters;
  friend bool operator==(const SaveFileRequest&, const SaveFileRequest&) = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen path; "" when the user cancelled; an error when the dialog failed.
  virtual Result<std::string> OpenFile(const OpenFileRequest& request) = 0;
  virtual Result<std::string> SaveFile(const SaveFileRequest& request) = 0;
};

}  // namespace ruro::app
