/*
 * Reads and writes the scalar values of the JSON form and words the errors. Each reader returns an
 * empty Status on success, and on a mismatch returns a Problem with an empty path and leaves out
 * untouched. The container and record codecs add their path segments as the Problem travels
 * outward, and Describe finally joins it to the root name.
 */
#include "models/json.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "base/gofmt.hpp"

namespace ruro::models::json_detail {

namespace {

// 2^63: the doubles in [-kTwo63, kTwo63) convert to int64 exactly when whole.
constexpr double kTwo63 = 9223372036854775808.0;

// Guards the casts to int64, which are undefined for NaN, infinity or values out of range.
bool WholeInt64(double v) {
  return std::isfinite(v) && v == std::trunc(v) && v >= -kTwo63 && v < kTwo63;
}

}  // namespace

Problem Mismatch(std::string_view expected, const Json& got) {
  return {"", fmt::format("expected {}, got {}", expected, got.type_name())};
}

std::string Describe(std::string_view root, const Problem& problem) {
  std::string where = std::string(root) + problem.path;
  // Without a root name, the path ".Name" would start with a dot; it is shown as "Name".
  if (!where.empty() && where.front() == '.') where.erase(0, 1);
  if (where.empty()) return problem.what;
  return where + ": " + problem.what;
}

Status Codec<std::string>::Read(const Json& j, std::string& out) {
  if (!j.is_string()) return Mismatch("a string", j);
  out = j.get_ref<const std::string&>();
  return std::nullopt;
}

Status Codec<bool>::Read(const Json& j, bool& out) {
  if (!j.is_boolean()) return Mismatch("a boolean", j);
  out = j.get<bool>();
  return std::nullopt;
}

// A whole real goes out as a JSON integer, so the page sees 40 rather than 40.0.
Json Codec<double>::Put(double v) {
  // 40.5 and whole values from 2^63 up fail the test and stay reals.
  if (WholeInt64(v)) return static_cast<std::int64_t>(v);
  return v;
}

Status Codec<double>::Read(const Json& j, double& out) {
  if (!j.is_number()) return Mismatch("a number", j);
  out = j.get<double>();
  return std::nullopt;
}

Status Codec<Timestamp>::Read(const Json& j, Timestamp& out) {
  if (!j.is_string()) return Mismatch("RFC 3339 time text", j);
  auto t = ParseRFC3339(j.get_ref<const std::string&>());
  if (!t) return Problem{"", t.error().message()};
  out = std::move(*t);
  return std::nullopt;
}

Status ReadWhole(const Json& j, std::int64_t& out) {
  // The library counts unsigned numbers as integers too. They are left to the next branch, which
  // checks the upper limit before converting.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<std::int64_t>();
    return std::nullopt;
  }
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Problem{"", "integer " + j.dump() + " out of range"};
    }
    out = static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Separates two messages: 1e19 is whole but too large, so it is "out of range", while 40.5
    // gets "expected an integer".
    if (std::isfinite(d) && d == std::trunc(d) && !WholeInt64(d)) {
      return Problem{"", "integer " + FormatReal(d) + " out of range"};
    }
    if (!WholeInt64(d)) return Problem{"", "expected an integer, got " + FormatReal(d)};
    out = static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  return Mismatch("an integer", j);
}

}  // namespace ruro::models::json_detail
