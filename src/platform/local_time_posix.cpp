/*
 * Leaves the calendar work in both directions to the C library's time zone rules.
 */
#include <time.h>

#include "platform/local_time.hpp"

namespace ruro::platform {

LocalTime ToLocalTime(std::time_t when) {
  LocalTime local;
  localtime_r(&when, &local.fields);
  local.offset = static_cast<std::int32_t>(local.fields.tm_gmtoff);
  local.zone = local.fields.tm_zone != nullptr ? local.fields.tm_zone : "";
  return local;
}

std::time_t FromLocalTime(std::tm fields) {
  // mktime normalises the fields it is given, here only this function's copy.
  return mktime(&fields);
}

}  // namespace ruro::platform
