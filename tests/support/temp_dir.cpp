/*
 * Keeps a test's folder for the object's lifetime; path_ stays empty when none was made, and a
 * failed removal is ignored, not thrown.
 */
#include <system_error>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::test_platform {

TempDir::TempDir(const std::string& prefix) {
  if (const std::string dir = MakeTempDir(prefix); !dir.empty()) path_ = platform::FromUtf8(dir);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::utf8() const {
  return platform::ToUtf8(path_);
}

}  // namespace ruro::test_platform
