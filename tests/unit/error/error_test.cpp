/*
 * Checks that Result and Error keep a chain of causes: Outer wraps Step's failure twice, so the
 * full message reads outermost first, joined by ": ", while each cause() call peels off one layer
 * until it returns null.
 */
#include "error/error.hpp"

#include <gtest/gtest.h>

namespace ruro {
namespace {

Result<int> Step(bool ok) {
  if (!ok) return Fail("duplicate column name: level");
  return 7;
}

Result<int> Outer(bool ok) {
  auto v = Step(ok);
  if (!v) return Wrap("migrate database", Error::Wrap("migrate \"x\"", v.error()));
  return *v + 1;
}

TEST(Error, WrapJoinsMessagesAndKeepsCause) {
  // Step gives 7 and Outer adds 1.
  EXPECT_EQ(*Outer(true), 8);
  auto r = Outer(false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "migrate database: migrate \"x\": duplicate column name: level");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->message(), "migrate \"x\": duplicate column name: level");
  EXPECT_EQ(r.error().cause()->cause()->message(), "duplicate column name: level");
  EXPECT_EQ(r.error().cause()->cause()->cause(), nullptr);
  EXPECT_TRUE(r.error().Contains("duplicate column name"));
  EXPECT_FALSE(r.error().Contains("no such table"));
}

}  // namespace
}  // namespace ruro
