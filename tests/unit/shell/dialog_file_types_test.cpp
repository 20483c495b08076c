#include "shell/dialog_file_types.hpp"

#include <gtest/gtest.h>

namespace ruro::shell {
namespace {

using Types = std::vector<std::pair<std::string, std::string>>;

TEST(DialogFileTypesTest, FiltersBecomeTypesWithADefaultExtension) {
  struct Case {
    std::vector<app::FileFilter> filters;
    Types types;
    std::string extension;
  };
  const Case cases[] = {
      {{{"PDF Files (*.pdf)", "*.pdf"}}, {{"PDF Files (*.pdf)", "*.pdf"}}, "pdf"},
      {{{"Image Files (*.png, *.jpg, *.jpeg)", "*.png;*.jpg;*.jpeg"}},
       {{"Image Files (*.png, *.jpg, *.jpeg)", "*.png;*.jpg;*.jpeg"}},
       "png"},
      // Stray spaces and separators are dropped; a caption-less filter shows its patterns.
      {{{"", " *.csv ; ;*.txt;"}}, {{"*.csv;*.txt", "*.csv;*.txt"}}, "csv"},
      // Only the first filter names the default extension; one without patterns is left out.
      {{{"Nothing", " ; "}, {"All Files", "*.*"}, {"Zip Archive (*.zip)", "*.zip"}},
       {{"All Files", "*.*"}, {"Zip Archive (*.zip)", "*.zip"}},
       ""},
      {{{"Archives", "*.tar.gz"}}, {{"Archives", "*.tar.gz"}}, "tar.gz"},
      {{{"Any", "*"}}, {{"Any", "*"}}, ""},
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    const DialogFileTypes got = ToDialogFileTypes(c.filters);
    EXPECT_EQ(got.types, c.types) << (c.filters.empty() ? "" : c.filters.front().pattern);
    EXPECT_EQ(got.default_extension, c.extension) << (c.filters.empty() ? "" : c.filters.front().pattern);
  }
}

}  // namespace
}  // namespace ruro::shell
