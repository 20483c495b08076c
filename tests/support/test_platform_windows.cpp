#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::test_platform {
namespace {

namespace fs = std::filesystem;

// A new folder named prefix plus random letters in base; its path, or "" when none could be made.
std::string NewFolder(const std::string& base, const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string start = base;
  if (!start.ends_with('/') && !start.ends_with('\\')) start += start.starts_with('/') ? '/' : '\\';
  start += prefix;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = start;
    for (int i = 0; i < 8; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    if (CreateDirectoryW(platform::FromUtf8(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return "";
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(platform::FromUtf8(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace

std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("RURO_TEST_TMP");
  return NewFolder(
      base != nullptr && *base != '\0' ? std::string(base) : platform::ToUtf8(fs::temp_directory_path()),
      prefix);
}

// A Windows process gets neither a pipe nor an exit status back from a Linux
// program under Wine, so the shell leaves both in files, the status renamed into
// place last so that it appears whole; the files lie where both sides reach them.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  const char* base = std::getenv("RURO_TEST_TMP");
  const std::string dir = NewFolder(base != nullptr && *base == '/' ? base : "/tmp", "command-");
  if (dir.empty()) return result;
  const std::string script = dir + "/run.sh", out = dir + "/out", err = dir + "/err",
                    status = dir + "/status";
  std::ofstream(platform::FromUtf8(script), std::ios::binary)
      << "(\n"
      << command << "\n) </dev/null >" << Quoted(out) << " 2>" << Quoted(err) << "\necho $? >"
      << Quoted(status + ".tmp") << "\nmv " << Quoted(status + ".tmp") << " " << Quoted(status) << "\n";

  std::wstring line = L"/bin/sh \"" + platform::FromUtf8(script).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const std::wstring done = platform::FromUtf8(status).wstring();
    // Far beyond the slowest tool the tests run (LibreOffice, itself limited to 180 s).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(15);
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES &&
           std::chrono::steady_clock::now() < give_up) {
      Sleep(5);
    }
    const std::string code = ReadText(status);
    if (!code.empty()) result.status = std::atoi(code.c_str());
    result.out = ReadText(out);
    const std::string errors = ReadText(err);
    std::fwrite(errors.data(), 1, errors.size(), stderr);
  }
  std::error_code ec;
  fs::remove_all(platform::FromUtf8(dir), ec);
  return result;
}

std::string UnixPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && path[2] == '/')
    path.erase(0, 2);
  return path;
}

std::string UnixPath(const std::filesystem::path& path) {
  return UnixPath(platform::ToUtf8(path));
}

void SetEnv(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void UnsetEnv(const std::string& name) {
  _putenv_s(name.c_str(), "");
}

int ProcessId() {
  return static_cast<int>(GetCurrentProcessId());
}

}  // namespace ruro::test_platform
