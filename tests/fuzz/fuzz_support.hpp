// What the fuzz targets share: a failed property check, and a scratch folder for
// the run. Fuzz builds only.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ruro::fuzz {

// A broken promise is a finding: libFuzzer reports the abort with the input.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// A folder of its own for the run, removed at exit. In memory (/dev/shm) when the
// machine has it, so the database's syncs and the picture files cost no disk
// writes; TMPDIR, when set, wins.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    const fs::path base = tmp != nullptr && *tmp != '\0'     ? fs::path(tmp)
                          : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                             : fs::path("/tmp");
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    Check(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ruro::fuzz
