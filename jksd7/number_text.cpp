#include "jksd7/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include <fast_float/fast_float.h>

// The conversion's quick path multiplies and divides in double precision, which is exact only when
// the compiler rounds each operation to double (x87 arithmetic rounds twice): the 32-bit build
// compiles this file for SSE2.
static_assert(FLT_EVAL_METHOD == 0, "number conversion needs double-precision arithmetic (SSE2)");

namespace jksd7 {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t SkipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

bool ParseFixed(std::string_view s, std::size_t at, std::size_t digits, std::uint32_t* value) {
  if (at + digits > s.size()) return false;
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + static_cast<std::uint32_t>(s[i] - '0');
  }
  *value = v;
  return true;
}

bool IsLeapYear(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "YYYY-MM-DD" at the start of s: the days since 0001-01-01.
bool ParseDate(std::string_view s, std::int64_t* days) {
  std::uint32_t y, m, d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  if (!ParseFixed(s, 0, 4, &y) || !ParseFixed(s, 5, 2, &m) || !ParseFixed(s, 8, 2, &d)) return false;
  static constexpr std::int64_t kDaysIn[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr std::int64_t kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (y < 100 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = IsLeapYear(y);
  if (d > kDaysIn[m] + (m == 2 && leap ? 1 : 0)) return false;
  const std::int64_t before = y - 1;
  *days =
      365 * before + before / 4 - before / 100 + before / 400 + kBefore[m] + (m > 2 && leap ? 1 : 0) + d - 1;
  return true;
}

// "hh:mm:ss[.f]" filling all of s: microseconds since midnight.
bool ParseClock(std::string_view s, std::uint64_t* us) {
  std::uint32_t h, m, sec;
  if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
  if (!ParseFixed(s, 0, 2, &h) || !ParseFixed(s, 3, 2, &m) || !ParseFixed(s, 6, 2, &sec)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  std::uint64_t fraction = 0;
  if (s.size() > 8) {
    const std::size_t digits = s.size() - 9;
    if (s[8] != '.' || digits < 1 || digits > 6) return false;
    std::uint32_t f;
    if (!ParseFixed(s, 9, digits, &f)) return false;
    fraction = f;
    for (std::size_t i = digits; i < 6; ++i) fraction *= 10;
  }
  *us = ((static_cast<std::uint64_t>(h) * 60 + m) * 60 + sec) * 1000000 + fraction;
  return true;
}

// The nearest real, ties to even, for any number of digits and any exponent: values too small for
// a subnormal are a zero of their sign; one whose nearest real is past the largest one is refused.
const ErrorKind* ReadReal(const char* first, const char* last, double* out) {
  double d = 0.0;
  const auto r = fast_float::from_chars(first, last, d);
  if (r.ec != std::errc() || r.ptr != last) return &err::kNotANumber;
  if (std::isinf(d)) return &err::kValueRange;
  *out = d;
  return nullptr;
}

}  // namespace

const ErrorKind* ParseNumber(std::string_view text, Number* out) {
  const std::string_view s = Trim(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t intStart = i;
  i = SkipDigits(s, i);
  const bool intDigits = i > intStart;
  bool isReal = false;
  if (i < s.size() && s[i] == '.') {
    isReal = true;
    const std::size_t fracStart = ++i;
    i = SkipDigits(s, i);
    if (!intDigits && i == fracStart) return &err::kNotANumber;
  } else if (!intDigits) {
    return &err::kNotANumber;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    isReal = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expStart = i;
    i = SkipDigits(s, i);
    if (i == expStart) return &err::kNotANumber;
  }
  if (i != s.size()) return &err::kNotANumber;

  // from_chars takes no leading '+'.
  const std::string_view body = s.front() == '+' ? s.substr(1) : s;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  if (!isReal) {
    std::int64_t v;
    auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc() && r.ptr == last) {
      *out = Number::Int(v);
      return nullptr;
    }
    if (body.front() != '-') {
      std::uint64_t u;
      r = std::from_chars(first, last, u);
      if (r.ec == std::errc() && r.ptr == last) {
        *out = Number::UInt(u);
        return nullptr;
      }
    }
    // Integers beyond 64 bits read as reals.
  }
  double d = 0.0;
  if (const ErrorKind* e = ReadReal(first, last, &d)) return e;
  *out = Number::Real(d);
  return nullptr;
}

bool RealOfJsonNumber(std::string_view text, double* out) {
  return !ReadReal(text.data(), text.data() + text.size(), out);
}

bool ParseTimeText(std::string_view text, jk::PackedTime* out) {
  const std::string_view s = Trim(text);
  std::int64_t days;
  std::uint64_t us;
  if (ParseDate(s, &days)) {
    if (s.size() == 10) {
      jk::PackedFields f = jk::SplitPackedTime(jk::MicrosecondsToPackedTime(days * jk::kMicrosecondsPerDay));
      f.timeOfDay = jk::kTimeOfDayUnset;
      *out = jk::JoinPackedTime(f);
      return true;
    }
    if (s[10] != ' ' || !ParseClock(s.substr(11), &us)) return false;
    *out = jk::MicrosecondsToPackedTime(days * jk::kMicrosecondsPerDay + static_cast<std::int64_t>(us));
    return true;
  }
  if (!ParseClock(s, &us)) return false;
  jk::PackedFields f = jk::SplitPackedTime(jk::PACKED_TIME_UNSET);
  f.timeOfDay = us;
  *out = jk::JoinPackedTime(f);
  return true;
}

}  // namespace jksd7
