// Windows' own open and save dialogs (IFileOpenDialog, IFileSaveDialog), modal
// to the window. Run them on the window's thread only.
#pragma once

#include <windows.h>
// After windows.h:
#include <shobjidl.h>

#include <string>
#include <vector>

#include "app/dialogs.hpp"
#include "error/error.hpp"

namespace ruro::shell {

// The dialogs being shown, so that closing the window can cancel them.
class OpenDialogs {
 public:
  void Add(IFileDialog* dialog) { open_.push_back(dialog); }
  void Remove(IFileDialog* dialog) { std::erase(open_, dialog); }
  bool Any() const { return !open_.empty(); }
  void CancelAll();

 private:
  std::vector<IFileDialog*> open_;
};

// The chosen path, "" when the user cancelled, an error when the dialog failed.
Result<std::string> RunOpenDialog(HWND owner, const app::OpenFileRequest& request, OpenDialogs& open);
Result<std::string> RunSaveDialog(HWND owner, const app::SaveFileRequest& request, OpenDialogs& open);

}  // namespace ruro::shell
