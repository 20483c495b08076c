#include <windows.h>

#include <cctype>
#include <mutex>

#include "platform/local_time.hpp"
#include "platform/windows_text.hpp"

namespace ruro::platform {
namespace {

// Windows names zones in words ("Greenwich Standard Time"); stored times take a
// short name without spaces, as elsewhere: the usual one where the zone is common,
// else the name's capitals ("W. Europe Standard Time" -> "WEST").
std::string ShortZoneName(const std::wstring& name, std::int32_t offset) {
  const std::string text = Narrow(name);
  if (text.find("Greenwich") != std::string::npos || text.starts_with("GMT")) return "GMT";
  if (text.empty()) return offset == 0 ? "UTC" : "";
  if (text == "UTC" || text.find("Universal") != std::string::npos) return "UTC";
  std::string caps;
  for (unsigned char c : text) {
    if (std::isupper(c)) caps += static_cast<char>(c);
  }
  return caps;
}

}  // namespace

LocalTime ToLocalTime(std::time_t when) {
  LocalTime local;
  static std::once_flag zone_set;
  std::call_once(zone_set, [] { _tzset(); });
  localtime_s(&local.fields, &when);
  std::tm as_utc = local.fields;
  // The local fields read as UTC differ from the moment by the offset.
  local.offset = static_cast<std::int32_t>(_mkgmtime(&as_utc) - when);
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  const bool daylight = kind == TIME_ZONE_ID_DAYLIGHT && local.fields.tm_isdst > 0;
  local.zone = ShortZoneName(daylight ? zone.DaylightName : zone.StandardName, local.offset);
  return local;
}

std::time_t FromLocalTime(std::tm fields) {
  return mktime(&fields);
}

}  // namespace ruro::platform
