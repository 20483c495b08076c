// Timestamp: an instant with the zone offset and abbreviation it was observed in,
// and its two text forms: the stored form of import times
// ("2026-12-15 14:05:03.25 +0000 GMT") and RFC 3339 for JSON
// ("2026-12-15T14:05:03.25Z"). The zero Timestamp is 0001-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace ruro {

struct Timestamp {
  static constexpr std::int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  std::int64_t seconds = kZeroSeconds;  // since the Unix epoch, UTC
  std::int32_t nanos = 0;               // 0 to 999,999,999
  std::int32_t offset = 0;              // seconds east of UTC
  std::string zone;                     // abbreviation such as "GMT"; may be empty

  bool IsZero() const { return seconds == kZeroSeconds && nanos == 0; }
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// The local clock now, with the local offset and zone abbreviation.
Timestamp Now();

// "YYYY-MM-DD HH:MM:SS[.fraction] ±hhmm ZONE" in the timestamp's own offset;
// the fraction has up to nine digits without trailing zeros.
std::string FormatStoredTime(const Timestamp& t);
// Reads the stored form; a trailing " m=±seconds" clock field is ignored.
Result<Timestamp> ParseStoredTime(std::string_view text);

// RFC 3339 with up to nine fraction digits; offset zero is written "Z".
std::string FormatRFC3339(const Timestamp& t);
Result<Timestamp> ParseRFC3339(std::string_view text);

}  // namespace ruro
