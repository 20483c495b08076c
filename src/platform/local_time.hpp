// The local time zone: what a moment is on the school's clock, and back.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ruro::platform {

struct LocalTime {
  std::tm fields{};         // calendar fields on the local clock
  std::int32_t offset = 0;  // seconds east of UTC at that moment
  std::string zone;         // short name such as "GMT", never with spaces
};

LocalTime ToLocalTime(std::time_t when);

// The moment the local clock shows fields (tm_isdst as mktime takes it), or -1.
std::time_t FromLocalTime(std::tm fields);

}  // namespace ruro::platform
