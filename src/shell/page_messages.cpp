/*
 * Translates between the page's JSON messages and the host's types, and reports how the page's
 * start-up went. Malformed input becomes PageNoise instead of an exception.
 */
#include "shell/page_messages.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace ruro::shell {
namespace {

using Json = nlohmann::ordered_json;

// message[key] when it is a text, else "": a page message never throws here.
std::string TextField(const Json& message, const char* key) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PageMessage ParsePageMessage(std::string_view text) {
  // With exceptions off, invalid JSON yields a discarded value, which is not an object and so ends
  // as PageNoise.
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return PageNoise{};
  if (TextField(message, "event") == "ready") return PageReady{TextField(message, "startupError")};
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_integer()) return PageNoise{};
  const auto args = message.find("args");
  // A call without "args" gets an empty array; a missing name becomes "", left for the bridge to
  // judge.
  return PageCall{id->get<std::int64_t>(), TextField(message, "name"),
                  args == message.end() ? Json::array() : std::move(*args)};
}

std::string AnswerJson(std::int64_t id, const Result<Json>& result) {
  Json answer = Json::object();
  answer["id"] = id;
  answer["ok"] = result.has_value();
  answer["value"] = result ? *result : Json(result.error().message());
  // The default handler would throw on invalid UTF-8, and the page would get no answer.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int ReportPageStarted(const std::string& startup_error) {
  if (!startup_error.empty()) {
    fmt::print(stderr, "Error: the page could not start: {}\n", startup_error);
    std::fflush(stderr);
    return 1;
  }
  fmt::print("ready\n");
  // Output to a pipe is buffered; flushing lets a waiting program see the line at once.
  std::fflush(stdout);
  return 0;
}

}  // namespace ruro::shell
