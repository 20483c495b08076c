/*
 * Table tests that fix which recorded statuses lead to promoting, repeating or skipping, and that
 * action names survive being written and parsed back.
 */
#include "promotion/promotion.hpp"

#include <gtest/gtest.h>

namespace ruro::promotion {
namespace {

// Matching is exact: a different case or a stray space, as in "promoted" or "Promoted ", gives
// Skip rather than a guess.
TEST(Resolve, MapsRecordedStatusToAction) {
  static const struct {
    std::string_view status;
    Action want;
  } kCases[] = {
      {"Promoted", Action::Promote}, {"Conditional Promotion", Action::Promote},
      {"Repeated", Action::Repeat},  {"promoted", Action::Skip},
      {"REPEATED", Action::Skip},    {"Promoted ", Action::Skip},
      {" Repeated", Action::Skip},   {"Conditional", Action::Skip},
      {"Promote", Action::Skip},     {"", Action::Skip},
  };
  for (const auto& c : kCases) EXPECT_EQ(Resolve(c.status), c.want) << '"' << c.status << '"';
}

TEST(Action, NameAndParseRoundTrip) {
  for (Action a : {Action::Promote, Action::Repeat, Action::Skip}) {
    auto parsed = Parse(Name(a));
    ASSERT_TRUE(parsed) << Name(a);
    EXPECT_EQ(*parsed, a);
  }
  EXPECT_EQ(Name(Action::Promote), "Promote");
  EXPECT_EQ(Name(Action::Repeat), "Repeat");
  EXPECT_EQ(Name(Action::Skip), "Skip");
}

TEST(Action, ParseRefusesAnythingButTheExactNames) {
  // "Promoted" is a status that Resolve knows but no action name, so Parse refuses it.
  for (std::string_view text : {"promote", "REPEAT", "skip", "Promoted", "Skip ", "", "Keep"}) {
    EXPECT_FALSE(Parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace ruro::promotion
