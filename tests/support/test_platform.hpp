// What the tests need from the operating system, said once for Linux and for
// Windows. The Windows tests run under Wine, so they still reach Linux's tools
// (pdftotext, python3, soffice) through /bin/sh, with Linux paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ruro::test_platform {

// A new empty folder named prefix plus random letters, under $RURO_TEST_TMP when
// set, else under the system's temporary folder: its UTF-8 path ('/' joins the
// name to a Linux-style base), or "" when none could be made.
std::string MakeTempDir(const std::string& prefix);

// A folder made by MakeTempDir for one test, removed with everything in it
// afterwards; path() is empty when none could be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string utf8() const;

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;  // the exit status; 128 + the signal that ended it; -1 when it did not run
  std::string out;  // its standard output; standard error passes through to the test's
};

// Runs command with Linux's /bin/sh (standard input empty under Wine).
CommandResult RunCommand(const std::string& command);
inline bool CommandSucceeds(const std::string& command) {
  return RunCommand(command).status == 0;
}

// A path as a Linux program must be given it: on Windows '\\' becomes '/' and
// Wine's drive Z: (the Linux root) is dropped; on Linux the path unchanged.
std::string UnixPath(std::string path);
std::string UnixPath(const std::filesystem::path& path);

// On Windows a variable set to "" is removed, as the system has no empty ones.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

int ProcessId();

}  // namespace ruro::test_platform
