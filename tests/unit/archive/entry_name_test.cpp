/*
 * Checks which archive entry names StaysInside accepts as relative paths below a folder, judging
 * the text alone.
 */
#include "archive/entry_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ruro::archive {
namespace {

TEST(StaysInside, OnlyRelativeNamesThatNeverClimbStayInside) {
  // A ".." part is refused even where the path would not leave, as in "assets/..". One slash at
  // the end is accepted, two are not. The name with a zero byte is given its length, 15, because a
  // plain literal would end at that byte and test "assets/nul" instead.
  const struct {
    std::string name;
    bool inside;
  } kCases[] = {
      {"radaruv-ruro.db", true},
      {"assets/logo.png", true},
      {"assets/", true},
      {"xl/worksheets/sheet1.xml", true},
      {"Ɛfua Ɔwusu/café.png", true},
      {"..notes", true},  // a name that starts with two dots is still a plain name
      {"a..b/c", true},
      {"", false},
      {"/", false},
      {"/tmp/evil.db", false},
      {"../evil.db", false},
      {"..", false},
      {"assets/../../evil.db", false},
      {"assets/..", false},
      {"./evil.db", false},
      {"assets//logo.png", false},
      {"assets//", false},
      {"C:/evil.db", false},
      {"C:evil.db", false},
      {"assets/logo.png:stream", false},
      {"assets\\..\\evil.db", false},
      {"\\\\server\\share\\evil.db", false},
      {"assets/line\nbreak.png", false},
      {std::string("assets/nul\0.png", 15), false},
      {"assets/\xff.png", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(StaysInside(c.name), c.inside) << c.name;
  }
}

}  // namespace
}  // namespace ruro::archive
