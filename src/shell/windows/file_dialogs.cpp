/*
 * Shows the system's open or save dialog and returns the chosen path, an empty string on cancel,
 * or a failure. Both request functions feed one routine that sets the dialog up, lists it in the
 * caller's OpenDialogs while it is on screen, then reads the result. Show dispatches window
 * messages while it blocks, so a closing window can reach CancelAll on the same thread and end the
 * dialog.
 */
#include "shell/windows/file_dialogs.hpp"

#include <fmt/format.h>

#include "platform/windows_text.hpp"
#include "shell/dialog_file_types.hpp"
#include "shell/windows/com.hpp"

namespace ruro::shell {
namespace {

using platform::Narrow;
using platform::Widen;

Result<std::string> Run(HWND owner, bool save, const std::string& title, const std::string& default_name,
                        const std::vector<app::FileFilter>& filters, OpenDialogs& open) {
  ComPtr<IFileDialog> dialog;
  HRESULT hr =
      CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IFileDialog, reinterpret_cast<void**>(dialog.Put()));
  if (FAILED(hr))
    return Fail(fmt::format("file dialog: cannot be opened (0x{:08X})", static_cast<unsigned>(hr)));

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's own defaults; FOS_NOCHANGEDIR keeps browsing from moving the process's
  // working directory.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  options |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(Widen(title).c_str());

  const DialogFileTypes types = ToDialogFileTypes(filters);
  std::vector<std::wstring> texts;  // owns what the specs point at
  // The specs hold raw pointers into these strings, and growth would move short ones and leave the
  // pointers dangling. Two filters need four slots.
  texts.reserve(types.types.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto& [caption, patterns] : types.types) {
    texts.push_back(Widen(caption));
    texts.push_back(Widen(patterns));
    specs.push_back({texts[texts.size() - 2].c_str(), texts.back().c_str()});
  }
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // The index counts from 1, so this selects the first filter.
    dialog->SetFileTypeIndex(1);
  }
  if (!types.default_extension.empty()) dialog->SetDefaultExtension(Widen(types.default_extension).c_str());
  if (save && !default_name.empty()) dialog->SetFileName(Widen(default_name).c_str());

  open.Add(dialog.Get());
  hr = dialog->Show(owner);
  // Comes before every return below, so the list never keeps a pointer to a released dialog.
  open.Remove(dialog.Get());
  // CancelAll closes with this same code, so it reads as the user's cancel.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return Fail(fmt::format("file dialog: failed (0x{:08X})", static_cast<unsigned>(hr)));

  ComPtr<IShellItem> item;
  PWSTR path = nullptr;
  if (FAILED(dialog->GetResult(item.Put())) || !item ||
      FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    return Fail("file dialog: the chosen item is not a file on this computer");
  }
  std::string chosen = Narrow(path);
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace

void OpenDialogs::CancelAll() {
  for (IFileDialog* dialog : open_) dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

Result<std::string> RunOpenDialog(HWND owner, const app::OpenFileRequest& request, OpenDialogs& open) {
  return Run(owner, false, request.title, "", request.filters, open);
}

Result<std::string> RunSaveDialog(HWND owner, const app::SaveFileRequest& request, OpenDialogs& open) {
  return Run(owner, true, request.title, request.default_name, request.filters, open);
}

}  // namespace ruro::shell
