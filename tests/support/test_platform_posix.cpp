/*
 * Carries out the tests' system helpers with POSIX calls; paths pass through without rewriting, as
 * the shell here takes them unchanged.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::test_platform {

std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("RURO_TEST_TMP");
  std::string pattern = (base != nullptr && *base != '\0' ? std::string(base)
                                                          : std::filesystem::temp_directory_path().string()) +
                        "/" + prefix + "XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in place, so pattern itself is the new
  // folder's path afterwards.
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  // Reads until end of file before pclose, so a command with much output is not cut off.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.out.append(buf, n);
  const int status = pclose(pipe);
  // An exit with 3 gives 3; a shell ended by signal 9 gives 128 + 9 = 137.
  if (status != -1) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string UnixPath(std::string path) {
  return path;
}

std::string UnixPath(const std::filesystem::path& path) {
  return platform::ToUtf8(path);
}

void SetEnv(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) {
  unsetenv(name.c_str());
}

int ProcessId() {
  return static_cast<int>(getpid());
}

}  // namespace ruro::test_platform
