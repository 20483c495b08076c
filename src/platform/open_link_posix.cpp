#include <spawn.h>
#include <sys/wait.h>

#include "platform/open_link.hpp"

extern char** environ;

namespace ruro::platform {

bool OpenInBrowser(const std::string& url) {
  // xdg-open hands the link to the desktop's browser and returns.
  std::string program = "xdg-open";
  std::string link = url;
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ruro::platform
