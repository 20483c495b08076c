/*
 * Checks two text forms of a Timestamp, the stored one with a zone name and RFC 3339 without one.
 * Each case is written, compared, parsed back and compared again, so writer and parser are held to
 * the same form. Malformed text must come back as an error.
 */
#include "base/time_text.hpp"

#include <gtest/gtest.h>

namespace ruro {
namespace {

// The seconds count from the Unix epoch in UTC, and offset only shifts the clock time shown. With
// offset 3600, the instant 14:05:03 UTC is written as 15:05:03 +0100.
Timestamp At(std::int64_t seconds, std::int32_t nanos, std::int32_t offset, std::string zone) {
  Timestamp t;
  t.seconds = seconds;
  t.nanos = nanos;
  t.offset = offset;
  t.zone = std::move(zone);
  return t;
}

// 2026-12-15 14:05:03 UTC
constexpr std::int64_t kSample = 1797343503;

TEST(StoredTime, WritesAndReadsBack) {
  // Fractions lose their trailing zeros, so 250000000 nanoseconds become .25, and none are written
  // when they are zero.
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {At(kSample, 0, 0, "GMT"), "2026-12-15 14:05:03 +0000 GMT"},
      {At(kSample, 250000000, 0, "UTC"), "2026-12-15 14:05:03.25 +0000 UTC"},
      {At(kSample, 1, 0, "GMT"), "2026-12-15 14:05:03.000000001 +0000 GMT"},
      {At(kSample, 0, 3600, "WAT"), "2026-12-15 15:05:03 +0100 WAT"},
      {At(kSample, 0, -(5 * 3600 + 30 * 60), "X"), "2026-12-15 08:35:03 -0530 X"},
      {At(kSample, 0, 0, ""), "2026-12-15 14:05:03 +0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatStoredTime(c.t), c.text);
    auto back = ParseStoredTime(c.text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c.t) << c.text;
  }
}

TEST(StoredTime, IgnoresClockReadingField) {
  // The trailing m= field is read past and leaves no trace in the result.
  auto t = ParseStoredTime("2026-12-15 14:05:03.5 +0000 GMT m=+12.000000001");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(*t, At(kSample, 500000000, 0, "GMT"));
}

TEST(StoredTime, RefusesMalformedText) {
  // Among these are a February 29 in a year that has none, a dot with no digits after it and an
  // offset without its sign.
  for (const char* bad : {"", "2026-12-15", "2026-12-15 14:05:03", "2026-13-15 14:05:03 +0000 GMT",
                          "2026-02-29 14:05:03 +0000 GMT", "2026-12-15 14:05:03. +0000 GMT",
                          "2026-12-15T14:05:03 +0000 GMT", "2026-12-15 14:05:03 0000 GMT"}) {
    auto t = ParseStoredTime(bad);
    EXPECT_FALSE(t) << bad;
    // The check above does not stop the test, so the error is looked at only when there is one.
    if (!t) {
      EXPECT_NE(t.error().message().find("parse stored time"), std::string::npos);
    }
  }
}

TEST(RFC3339, WritesAndReadsBack) {
  // The zone is left empty because this form has no place for its name, and a name would be lost
  // on the way back. A default Timestamp stands for the start of year 1, not 1970.
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {At(kSample, 0, 0, ""), "2026-12-15T14:05:03Z"},
      {At(kSample, 123456789, 0, ""), "2026-12-15T14:05:03.123456789Z"},
      {At(kSample, 100000000, 0, ""), "2026-12-15T14:05:03.1Z"},
      {At(kSample, 0, 3600, ""), "2026-12-15T15:05:03+01:00"},
      {At(kSample, 0, -(3 * 3600 + 30 * 60), ""), "2026-12-15T10:35:03-03:30"},
      {Timestamp{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.t), c.text);
    auto back = ParseRFC3339(c.text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c.t) << c.text;
  }
  EXPECT_TRUE(Timestamp{}.IsZero());
  EXPECT_FALSE(ParseRFC3339("2026-12-15 14:05:03Z"));
  EXPECT_FALSE(ParseRFC3339("2026-12-15T14:05:03"));
  // Ten fraction digits are one more than nanoseconds can hold.
  EXPECT_FALSE(ParseRFC3339("2026-12-15T14:05:03.1234567890Z"));
}

TEST(Now, CarriesLocalOffsetAndRoundTrips) {
  Timestamp now = Now();
  // Only a lower bound, 34560000 seconds before the sample, so a machine whose clock is set
  // earlier than that fails here.
  EXPECT_GT(now.seconds, kSample - 400 * 86400);
  // Uses the machine's own offset and zone name, whatever they are.
  auto back = ParseStoredTime(FormatStoredTime(now));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, now);
}

}  // namespace
}  // namespace ruro
