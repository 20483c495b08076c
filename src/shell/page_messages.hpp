// The messages a window's page sends its host, and the host's answers: shared by
// the Linux and the Windows window, so both read the page alike.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "error/error.hpp"

namespace ruro::shell {

// A bridge call: {"id": 7, "name": "GetSettings", "args": [...]}.
struct PageCall {
  std::int64_t id = 0;
  std::string name;
  nlohmann::ordered_json args;  // as sent; the bridge refuses anything but an array
};

// The page has drawn its first view: {"event": "ready", "startupError": ""}.
struct PageReady {
  std::string startup_error;  // "" when the page read its settings and term
};

// Neither: not JSON, not an object, or a call without an integer id (it cannot be answered).
struct PageNoise {};

using PageMessage = std::variant<PageNoise, PageCall, PageReady>;

PageMessage ParsePageMessage(std::string_view text);

// A call's answer as JSON text: {"id": 7, "ok": true, "value": ...}; a failure
// carries the error's message as value. Invalid UTF-8 from old records is replaced.
std::string AnswerJson(std::int64_t id, const Result<nlohmann::ordered_json>& result);

// What a run started with --exit-when-ready says once its page has started:
// "ready" on standard output, or the page's start-up error on standard error.
// Returns the exit status, 0 or 1.
int ReportPageStarted(const std::string& startup_error);

}  // namespace ruro::shell
