/*
 * Implements ChildProcess with CreateProcessW and anonymous pipes. The helpers turn the UTF-8
 * program, arguments and variables into the single command line and environment block that Windows
 * takes. The constructor keeps the process handle and the reading ends of the pipes; ReadSome
 * polls those pipes, and Reap polls the handle. The handle stays open until the destructor, so the
 * process can still be waited on after it ends.
 */
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/paths.hpp"
#include "support/child_process.hpp"

namespace ruro::test_platform {
namespace {

HANDLE AsHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

std::wstring Wide(const std::string& utf8) {
  return platform::FromUtf8(utf8).wstring();
}

// One argument as the child's C runtime splits the command line back into argv.
std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the child's argv.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    for (; it != arg.end() && *it == L'\\'; ++it) ++backslashes;
    if (it == arg.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    // Backslashes are special only before a quote. There n of them become 2n + 1, the last
    // escaping the quote, so a\"b with its one backslash gets three; elsewhere they are copied as
    // they are.
    out.append(*it == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    out.push_back(*it);
  }
  return out + L"\"";
}

std::wstring NameOf(const std::wstring& entry) {
  // "=C:=C:\\dir" entries start with '=': the name runs to the second one.
  std::wstring name = entry.substr(0, entry.find(L'=', 1));
  // Windows ignores case in variable names, so "Path=x" and "PATH=y" must both give PATH.
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towupper(c); });
  return name;
}

// This process's environment with extra_env's variables replaced, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra_env) {
  std::vector<std::wstring> entries;
  for (const std::string& e : extra_env) entries.push_back(Wide(e));
  wchar_t* inherited = GetEnvironmentStringsW();
  // The inherited block is a run of null-terminated strings closed by an empty one, so each step
  // skips a string and its null.
  for (const wchar_t* e = inherited; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring entry = e;
    // Only the leading extra_env.size() entries are compared; those behind them are inherited ones
    // already copied.
    if (std::none_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(extra_env.size()),
                     [&](const std::wstring& extra) { return NameOf(extra) == NameOf(entry); })) {
      entries.push_back(entry);
    }
  }
  FreeEnvironmentStringsW(inherited);
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  // Every entry carries its own null, and this further one marks the end of the block.
  return block + L'\0';
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extra_env) {
  // Both ends of a pipe start out inheritable; the reading ends lose that below.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inheritable, 0)) return;
  if (!CreatePipe(&err_read, &err_write, &inheritable, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return;
  }
  // Only the writing ends go to the child.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  out_stream_ = reinterpret_cast<std::intptr_t>(out_read);
  err_stream_ = reinterpret_cast<std::intptr_t>(err_read);

  const std::wstring application = Wide(program);
  std::wstring command_line = QuoteArgument(application);
  for (const std::string& arg : args) command_line += L" " + QuoteArgument(Wide(arg));
  std::wstring environment = EnvironmentBlock(extra_env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
  // must be on for the child to get the pipe ends, and the Unicode flag tells Windows that the
  // block holds wide characters.
  const BOOL created = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                      nullptr, &startup, &info);
  // The child holds its own copies: the pipes end when it does.
  CloseHandle(out_write);
  CloseHandle(err_write);
  // pid_ is still -1 here, so started() reports the failure, and the destructor closes just the
  // streams.
  if (!created) return;
  CloseHandle(info.hThread);
  process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  pid_ = static_cast<int>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  if (started()) {
    if (!status_) {
      TerminateProcess(AsHandle(process_), 1);
      // TerminateProcess returns before the process is gone, so the destructor waits for it.
      WaitForSingleObject(AsHandle(process_), INFINITE);
    }
    CloseHandle(AsHandle(process_));
  }
  CloseStreams();
}

void ChildProcess::Kill() {
  if (started() && !status_) TerminateProcess(AsHandle(process_), 1);
}

// Anonymous pipes cannot be waited on with a time limit, so the pipe is asked how
// much it holds until something arrives, it breaks, or the time runs out.
bool ChildProcess::ReadSome(std::intptr_t stream, std::string& into, Clock::time_point deadline) {
  if (stream == -1) return false;
  const HANDLE pipe = AsHandle(stream);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;  // ended
    if (available > 0) {
      char buf[4096];
      DWORD n = 0;
      // Asking for no more than the pipe holds keeps ReadFile from blocking past the deadline.
      if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) return false;
      into.append(buf, n);
      return true;
    }
    // Checked only when the pipe is empty, so output that has already arrived is read even after
    // the deadline.
    if (Clock::now() >= deadline) return false;
    Sleep(5);
  }
}

std::optional<int> ChildProcess::Reap() {
  if (status_ || !started()) return status_;
  DWORD code = 0;
  // The wait comes first because GetExitCodeProcess also succeeds for a running process, giving
  // STILL_ACTIVE (259) as its code.
  if (WaitForSingleObject(AsHandle(process_), 0) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(AsHandle(process_), &code)) {
    status_ = static_cast<int>(code);
  }
  return status_;
}

void ChildProcess::CloseStreams() {
  if (out_stream_ != -1) CloseHandle(AsHandle(out_stream_));
  if (err_stream_ != -1) CloseHandle(AsHandle(err_stream_));
  out_stream_ = err_stream_ = -1;
}

}  // namespace ruro::test_platform
