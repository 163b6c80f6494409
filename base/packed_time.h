// The core library's packed date-time word and its conversions to and from the OLE DATE.
// Shared by the control and the core library.
#pragma once

#include <cstdint>

namespace jk {

using PackedTime = std::uint64_t;
using OleDate = double;  // days since 1899-12-30 00:00; the fraction is the time of day

// century 0, yearInCentury 127, month 0, day 0, timeOfDay all ones: no date and no time.
inline constexpr PackedTime PACKED_TIME_UNSET = 0xFFFFFFFFF803F800ull;

inline constexpr std::int64_t kMicrosecondsPerDay = 86400000000ll;
inline constexpr std::int64_t kDaysToOleEpoch = 693593;  // 0001-01-01 to 1899-12-30
inline constexpr std::uint64_t kTimeOfDayUnset = (1ull << 37) - 1;

struct PackedFields {
  std::int32_t century;         // 11 bits, signed
  std::uint32_t yearInCentury;  // 7 bits; 127 means no date
  std::uint32_t month;          // 4 bits; 0 means no date
  std::uint32_t day;            // 5 bits; 0 means no date
  std::uint64_t timeOfDay;      // 37 bits; all ones means no time
};

PackedFields SplitPackedTime(PackedTime p);
PackedTime JoinPackedTime(const PackedFields& f);
bool PackedTimeHasDate(PackedTime p);
bool PackedTimeHasTime(PackedTime p);

PackedTime MicrosecondsToPackedTime(std::int64_t us);
std::int64_t PackedTimeToMicroseconds(PackedTime p);
PackedTime PackTime(OleDate x);
OleDate UnpackTime(PackedTime p);

}  // namespace jk
