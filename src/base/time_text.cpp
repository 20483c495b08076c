/*
 * Turns Timestamps into text and back by calendar arithmetic on seconds, with the system clock and
 * local zone used only in Now. Formatting adds the offset to the UTC seconds and splits the sum
 * into calendar fields. Parsing runs a Scanner over the text: ReadDateTime checks the date and
 * time that both forms share and yields local seconds, each parser then reads its own kind of
 * offset, and subtracting it gives UTC.
 */
#include "base/time_text.hpp"

#include <fmt/format.h>

#include <cctype>
#include <chrono>

#include "base/gofmt.hpp"
#include "platform/local_time.hpp"

namespace ruro {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero; yoe then
  // stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The days before each month, counted from March: April gives (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 itself, era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// The inverse of DaysFromCivil, with the time of day split off first.
Civil CivilFromSeconds(std::int64_t secs) {
  std::int64_t days = secs / kSecondsPerDay;
  std::int64_t rem = secs % kSecondsPerDay;
  // Division rounds towards zero, so times before 1970 need a borrowed day: -1 becomes day -1 with
  // 86399 seconds, or 1969-12-31 23:59:59.
  if (rem < 0) rem += kSecondsPerDay, --days;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing, so the last day of a leap year is not counted
  // into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {y,
          m,
          d,
          static_cast<unsigned>(rem / 3600),
          static_cast<unsigned>(rem / 60 % 60),
          static_cast<unsigned>(rem % 60)};
}

// 250000000 is padded to ".250000000" and trimmed to ".25". Zero returns early, so the trimming
// meets a nonzero digit before it reaches the point.
std::string Fraction(std::int32_t nanos) {
  if (nanos == 0) return "";
  std::string f = fmt::format(".{:09d}", nanos);
  while (f.back() == '0') f.pop_back();
  return f;
}

std::string DateTime(const Timestamp& t, char separator) {
  const Civil c = CivilFromSeconds(t.seconds + t.offset);
  return fmt::format("{:04d}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}{}", c.year, c.month, c.day, separator,
                     c.hour, c.minute, c.second, Fraction(t.nanos));
}

// A cursor over the text being parsed; each reader fails by returning false.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool Done() const { return pos_ == text_.size(); }
  std::string_view Rest() const { return text_.substr(pos_); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool Literal(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  // Reads exactly count digits. A failure may leave the cursor moved and out half filled, so
  // callers give up on the whole text.
  bool Digits(std::size_t count, unsigned& out) {
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return false;
      out = out * 10 + static_cast<unsigned>(text_[pos_++] - '0');
    }
    return true;
  }
  // An optional "." and 1 to 9 digits, as nanoseconds.
  bool Fraction(std::int32_t& nanos) {
    nanos = 0;
    if (!Literal('.')) return true;
    std::size_t n = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // A tenth digit is refused, not rounded; nine digits still fit in 32 bits.
      if (n == 9) return false;
      nanos = nanos * 10 + (text_[pos_++] - '0');
      ++n;
    }
    if (n == 0) return false;
    // Scales to nanoseconds: ".25" has read 25 with n = 2, and seven more tens make 250000000.
    for (; n < 9; ++n) nanos *= 10;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads the part common to both forms; rfc asks for a T between date and time, otherwise a blank.
// The result is seconds as if the local time were UTC, left for the caller to correct by the
// offset.
bool ReadDateTime(Scanner& s, bool rfc, std::int64_t& local_seconds, std::int32_t& nanos) {
  unsigned y, mo, d, h, mi, se;
  if (!s.Digits(4, y) || !s.Literal('-') || !s.Digits(2, mo) || !s.Literal('-') || !s.Digits(2, d))
    return false;
  if (rfc ? !(s.Literal('T') || s.Literal('t')) : !s.Literal(' ')) return false;
  if (!s.Digits(2, h) || !s.Literal(':') || !s.Digits(2, mi) || !s.Literal(':') || !s.Digits(2, se))
    return false;
  if (!s.Fraction(nanos)) return false;
  static constexpr unsigned kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table, and this order must stay. February passes
  // with 29 days here and is settled by the leap test below; a leap second, 60, is refused.
  if (mo < 1 || mo > 12 || d < 1 || d > kDaysIn[mo - 1] || h > 23 || mi > 59 || se > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  local_seconds =
      DaysFromCivil(y, mo, d) * kSecondsPerDay + std::int64_t{h} * 3600 + std::int64_t{mi} * 60 + se;
  return true;
}

Error BadTime(std::string_view form, std::string_view text) {
  return Error(fmt::format("parse {} time {}", form, Quote(text)));
}

}  // namespace

Timestamp Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  Timestamp t;
  t.seconds = nanos / 1'000'000'000;
  t.nanos = static_cast<std::int32_t>(nanos % 1'000'000'000);
  platform::LocalTime local = platform::ToLocalTime(static_cast<std::time_t>(t.seconds));
  t.offset = local.offset;
  t.zone = std::move(local.zone);
  return t;
}

std::string FormatStoredTime(const Timestamp& t) {
  const int off = t.offset;
  const int mag = off < 0 ? -off : off;
  std::string text =
      fmt::format("{} {}{:02d}{:02d}", DateTime(t, ' '), off < 0 ? '-' : '+', mag / 3600, mag / 60 % 60);
  if (!t.zone.empty()) text.append(" ").append(t.zone);
  return text;
}

Result<Timestamp> ParseStoredTime(std::string_view text) {
  std::string_view body = text;
  // Cuts the clock field off first; the blank that stood before it then goes with the trimming.
  if (const std::size_t m = body.find("m="); m != std::string_view::npos) body = body.substr(0, m);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.remove_suffix(1);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.front()))) body.remove_prefix(1);

  Scanner s(body);
  Timestamp t;
  std::int64_t local = 0;
  unsigned hh, mm;
  if (!ReadDateTime(s, false, local, t.nanos) || !s.Literal(' ')) return Fail(BadTime("stored", text));
  // Looked at before Literal moves past the sign.
  const bool negative = s.Peek('-');
  if (!(s.Literal('+') || s.Literal('-')) || !s.Digits(2, hh) || !s.Digits(2, mm) || mm > 59) {
    return Fail(BadTime("stored", text));
  }
  // The product is unsigned and wraps for a negative sign, and the cast brings it back: -0530
  // gives 2^32 - 19800, which becomes -19800.
  t.offset = static_cast<std::int32_t>((hh * 3600 + mm * 60) * (negative ? -1 : 1));
  // The zone may be left out, but one that is present must be a single word.
  if (s.Literal(' ')) {
    t.zone = std::string(s.Rest());
    if (t.zone.empty() || t.zone.find(' ') != std::string::npos) return Fail(BadTime("stored", text));
  } else if (!s.Done()) {
    return Fail(BadTime("stored", text));
  }
  // 14:05 at +0100 is 13:05 UTC, so an offset east is taken away.
  t.seconds = local - t.offset;
  return t;
}

std::string FormatRFC3339(const Timestamp& t) {
  std::string text = DateTime(t, 'T');
  if (t.offset == 0) return text + "Z";
  const int mag = t.offset < 0 ? -t.offset : t.offset;
  return text + fmt::format("{}{:02d}:{:02d}", t.offset < 0 ? '-' : '+', mag / 3600, mag / 60 % 60);
}

// Takes a small t or z as well as the capitals, and leaves zone empty because this form has no
// abbreviation.
Result<Timestamp> ParseRFC3339(std::string_view text) {
  Scanner s(text);
  Timestamp t;
  std::int64_t local = 0;
  if (!ReadDateTime(s, true, local, t.nanos)) return Fail(BadTime("RFC 3339", text));
  if (s.Literal('Z') || s.Literal('z')) {
    t.offset = 0;
  } else {
    const bool negative = s.Peek('-');
    unsigned hh, mm;
    if (!(s.Literal('+') || s.Literal('-')) || !s.Digits(2, hh) || !s.Literal(':') || !s.Digits(2, mm) ||
        hh > 23 || mm > 59) {
      return Fail(BadTime("RFC 3339", text));
    }
    t.offset = static_cast<std::int32_t>((hh * 3600 + mm * 60) * (negative ? -1 : 1));
  }
  if (!s.Done()) return Fail(BadTime("RFC 3339", text));
  t.seconds = local - t.offset;
  return t;
}

}  // namespace ruro
