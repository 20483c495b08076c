#include "shell/page_messages.hpp"

#include <gtest/gtest.h>

namespace ruro::shell {
namespace {

using Json = nlohmann::ordered_json;

TEST(PageMessagesTest, CallsAndReadyAreRead) {
  const PageMessage call = ParsePageMessage(R"({"id": 7, "name": "GetRoster", "args": ["Basic 4"]})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(call));
  EXPECT_EQ(std::get<PageCall>(call).id, 7);
  EXPECT_EQ(std::get<PageCall>(call).name, "GetRoster");
  EXPECT_EQ(std::get<PageCall>(call).args, Json::array({"Basic 4"}));

  // No args at all is an empty list; args of the wrong kind pass through for the bridge to refuse.
  EXPECT_EQ(std::get<PageCall>(ParsePageMessage(R"({"id": 1, "name": "ListTerms"})")).args, Json::array());
  EXPECT_EQ(std::get<PageCall>(ParsePageMessage(R"({"id": 1, "name": "X", "args": {"a": 1}})")).args,
            Json({{"a", 1}}));

  const PageMessage ready = ParsePageMessage(R"({"event": "ready", "startupError": "no such table: terms"})");
  ASSERT_TRUE(std::holds_alternative<PageReady>(ready));
  EXPECT_EQ(std::get<PageReady>(ready).startup_error, "no such table: terms");
  EXPECT_EQ(std::get<PageReady>(ParsePageMessage(R"({"event": "ready"})")).startup_error, "");
}

TEST(PageMessagesTest, WhatCannotBeAnsweredIsNoise) {
  for (const char* text : {"", "not json", "[1, 2]", "\"text\"", R"({"name": "GetSettings", "args": []})",
                           R"({"id": "7", "name": "GetSettings"})", R"({"id": 1.5, "name": "GetSettings"})",
                           R"({"event": "closing"})"}) {
    EXPECT_TRUE(std::holds_alternative<PageNoise>(ParsePageMessage(text))) << text;
  }
  // With an id the call can still be answered: the bridge refuses the nameless call.
  const PageMessage nameless = ParsePageMessage(R"({"id": 1, "name": 5})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(nameless));
  EXPECT_EQ(std::get<PageCall>(nameless).name, "");
}

TEST(PageMessagesTest, AnswersCarryResultOrMessage) {
  EXPECT_EQ(Json::parse(AnswerJson(3, Json{{"Key", "2025-2026 Term 1"}})),
            Json({{"id", 3}, {"ok", true}, {"value", {{"Key", "2025-2026 Term 1"}}}}));
  EXPECT_EQ(Json::parse(AnswerJson(4, Json(nullptr))), Json({{"id", 4}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(Json::parse(AnswerJson(5, Fail("save settings: database is locked"))),
            Json({{"id", 5}, {"ok", false}, {"value", "save settings: database is locked"}}));
  // A name stored with broken UTF-8 still gives a readable answer.
  const std::string answer = AnswerJson(6, Json("Ama \xff"));
  EXPECT_EQ(Json::parse(answer)["value"], "Ama \xEF\xBF\xBD");
}

}  // namespace
}  // namespace ruro::shell
