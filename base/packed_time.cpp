/*
 * Packs calendar dates and times of day into one 64-bit word and converts that word to and from
 * OLE dates. Both directions go through a count of microseconds in which 0001-01-01 00:00 is 0.
 * PackTime builds that count from the OLE date, lets MicrosecondsToPackedTime find the calendar
 * fields, then marks midnight as having no time; UnpackTime goes back through
 * PackedTimeToMicroseconds. Split and Join are the only places that know the bit positions.
 */
#include "base/packed_time.h"

namespace jk {
namespace {

// Days before each month of a common year, indexed by month 0..12.
constexpr std::int64_t kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Day of the year at the end of each month of a leap year, indexed by month 0..12.
constexpr std::int64_t kLeapMonthEnd[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Rounds down where plain division rounds towards zero: -1 over 4 gives -1, not 0. Negative
// centuries need this when leap days are counted.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool IsLeapByFields(std::int64_t century, std::int64_t yearInCentury) {
  // Year 0 of a century is leap only in every fourth century: 2000 (century 20) is, 1900 (century
  // 19) is not.
  return yearInCentury % 4 == 0 && (yearInCentury != 0 || century % 4 == 0);
}

}  // namespace

PackedFields SplitPackedTime(PackedTime p) {
  PackedFields f;
  std::int32_t c = static_cast<std::int32_t>(p & 0x7FF);
  if (c & 0x400) c -= 0x800;  // sign-extend the 11-bit field
  f.century = c;
  f.yearInCentury = static_cast<std::uint32_t>((p >> 11) & 0x7F);
  f.month = static_cast<std::uint32_t>((p >> 18) & 0xF);
  f.day = static_cast<std::uint32_t>((p >> 22) & 0x1F);
  f.timeOfDay = (p >> 27) & kTimeOfDayUnset;
  return f;
}

PackedTime JoinPackedTime(const PackedFields& f) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.century)) & 0x7FF) |
         (static_cast<std::uint64_t>(f.yearInCentury & 0x7F) << 11) |
         (static_cast<std::uint64_t>(f.month & 0xF) << 18) |
         (static_cast<std::uint64_t>(f.day & 0x1F) << 22) | ((f.timeOfDay & kTimeOfDayUnset) << 27);
}

bool PackedTimeHasDate(PackedTime p) {
  PackedFields f = SplitPackedTime(p);
  return f.century != 0 && f.yearInCentury != 127 && f.month != 0 && f.day != 0;
}

bool PackedTimeHasTime(PackedTime p) {
  return SplitPackedTime(p).timeOfDay != kTimeOfDayUnset;
}

PackedTime MicrosecondsToPackedTime(std::int64_t us) {
  PackedFields f = SplitPackedTime(PACKED_TIME_UNSET);
  std::int64_t q = us / kMicrosecondsPerDay;
  std::int64_t r = us % kMicrosecondsPerDay;
  f.timeOfDay = static_cast<std::uint64_t>(r);
  // Adding 365 makes 0001-01-01 day 365. Each 400-year cycle of 146097 days then starts on January
  // 2 of a leap year, so January 1 of a leap year falls at the end of the block before it.
  std::int64_t d = q + 365;
  std::int64_t cycles = d / 146097;
  d -= 146097 * cycles;
  std::int64_t c = d / 36524;
  // The last day of a cycle, 146096, divides to 4 and is kept in the fourth century. So 2000-01-01
  // comes out as century 19, year 100, which PackedTimeToMicroseconds reads as the same day.
  if (c == 4) {
    c = 3;
    d = 36524;
  } else {
    d -= 36524 * c;
  }
  std::int64_t quads = d / 1461;
  d -= 1461 * quads;
  std::int64_t y = d / 365;
  std::int64_t century = (4 * cycles + c) & 0x7FF;
  std::int64_t yearInCentury = (4 * quads + y) & 0x7F;
  f.century = static_cast<std::int32_t>(century >= 0x400 ? century - 0x800 : century);
  f.yearInCentury = static_cast<std::uint32_t>(yearInCentury);
  if (y == 4) {  // January 1 of a leap year
    f.month = 1;
    f.day = 1;
    return JoinPackedTime(f);
  }
  std::int64_t dayOfYear = d - 365 * y + 1;
  // Moves the day onto the leap-year table. A leap year's block began on January 2, so all its
  // days shift; a common year shifts only after February 28: March 1 goes from 60 to 61, giving
  // month 3, day 1.
  if (IsLeapByFields(f.century, f.yearInCentury) || dayOfYear > 59) ++dayOfYear;
  std::uint32_t m = 1;
  while (m < 12 && kLeapMonthEnd[m] < dayOfYear) ++m;
  f.month = m;
  f.day = static_cast<std::uint32_t>(dayOfYear - kLeapMonthEnd[m - 1]);
  return JoinPackedTime(f);
}

std::int64_t PackedTimeToMicroseconds(PackedTime p) {
  PackedFields f = SplitPackedTime(p);
  std::int64_t s = f.century;
  std::int64_t y = f.yearInCentury;
  // For 0001-01-01 this is 365 - 366 + 1 = 0. A 4-bit month can reach 15, so it is held to the
  // table's last entry.
  std::int64_t days = 36524 * s + FloorDiv(s, 4) + 365 * y + FloorDiv(y, 4) - 366 + f.day +
                      kDaysBeforeMonth[f.month <= 12 ? f.month : 12];
  // The leap terms already count this year's own leap day, which January and February have not
  // reached.
  if (IsLeapByFields(s, y) && f.month < 3) --days;
  std::int64_t t = f.timeOfDay == kTimeOfDayUnset ? 0 : static_cast<std::int64_t>(f.timeOfDay);
  return days * kMicrosecondsPerDay + t;
}

PackedTime PackTime(OleDate x) {
  if (!(x == x)) return PACKED_TIME_UNSET;  // NaN has no date
  // Only 0001-01-01 to 9999-12-31 can be packed; anything beyond has no date (and would make the
  // truncation below undefined for huge values).
  if (x >= 2958466.0 || x <= -693594.0) return PACKED_TIME_UNSET;
  std::int64_t n = static_cast<std::int64_t>(x);
  double f;
  if (x < 0) {
    if (n == 0) return PACKED_TIME_UNSET;
    // The fraction of a negative OLE date still runs forward from midnight: -1.25 is day -1 at
    // 06:00, so f is 0.25.
    f = static_cast<double>(n) - x;
  } else {
    f = x - static_cast<double>(n);
  }
  std::int64_t us = (n + kDaysToOleEpoch) * kMicrosecondsPerDay +
                    static_cast<std::int64_t>(f * static_cast<double>(kMicrosecondsPerDay));
  // Truncating the fraction can leave a time one microsecond short of a whole millisecond.
  // Rounding up before the split lets 23:59:59.999999 carry into the next date.
  if (us % 1000 == 999) ++us;
  PackedTime p = MicrosecondsToPackedTime(us);
  PackedFields fields = SplitPackedTime(p);
  if (fields.timeOfDay == 0) {
    fields.timeOfDay = kTimeOfDayUnset;  // midnight: a date with no time
    p = JoinPackedTime(fields);
  }
  return p;
}

OleDate UnpackTime(PackedTime p) {
  std::int64_t b = 0;
  if (PackedTimeHasDate(p)) b = PackedTimeToMicroseconds(p) / kMicrosecondsPerDay - kDaysToOleEpoch;
  PackedFields f = SplitPackedTime(p);
  std::int64_t t = f.timeOfDay == kTimeOfDayUnset ? 0 : static_cast<std::int64_t>(f.timeOfDay);
  // Before the epoch the time is subtracted, mirroring PackTime: day -1 at 06:00 gives -1.25.
  double s = b < 0 ? -1.0 : 1.0;
  return (s * static_cast<double>(t)) / static_cast<double>(kMicrosecondsPerDay) + static_cast<double>(b);
}

}  // namespace jk
