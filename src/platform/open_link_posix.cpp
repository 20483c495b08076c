/*
 * Runs xdg-open as a child process, waits for it, and turns each way it can fail into an error.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/open_link.hpp"
#include "platform/system_error.hpp"

extern char** environ;

namespace ruro::platform {

Result<void> OpenInBrowser(const std::string& url) {
  // xdg-open hands the link to the desktop's browser and returns.
  std::string program = "xdg-open";
  std::string link = url;
  // argv needs writable strings, hence the local copies; no shell parses the link.
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns its error number, while waitpid below sets errno.
  if (const int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); err != 0)
    return Wrap("start xdg-open", SystemError(err));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return Wrap("wait for xdg-open", SystemError(errno));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("xdg-open found no browser");
  return {};
}

}  // namespace ruro::platform
