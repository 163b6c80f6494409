#include "base/packed_time.h"

#include <gtest/gtest.h>

namespace jk {
namespace {

struct WorkedValue {
  double date;
  PackedFields fields;
  PackedTime word;
  double readBack;
};

constexpr std::uint64_t kNoTime = kTimeOfDayUnset;

const WorkedValue kWorked[] = {
    {41026.5, {20, 12, 4, 27, 43200000000ull}, 0x50775D8006D06014ull, 41026.5},
    {0.0, {18, 99, 12, 30, kNoTime}, 0xFFFFFFFFFFB31812ull, 0.0},
    {-1.25, {18, 99, 12, 29, 21600000000ull}, 0x283BAEC007731812ull, -1.25},
    {36526.0, {19, 100, 1, 1, kNoTime}, 0xFFFFFFFFF8472013ull, 36526.0},
    {36526.75, {19, 100, 1, 1, 64800000000ull}, 0x78B30C4000472013ull, 36526.75},
    {-657434.0, {1, 0, 1, 1, kNoTime}, 0xFFFFFFFFF8440001ull, -657434.0},
    {2958465.0, {99, 99, 12, 31, kNoTime}, 0xFFFFFFFFFFF31863ull, 2958465.0},
    {-0.5, {0, 127, 0, 0, kNoTime}, 0xFFFFFFFFF803F800ull, 0.0},
    {-693593.0, {0, 1, 1, 1, kNoTime}, 0xFFFFFFFFF8440800ull, 0.0},
};

TEST(PackedTime, WorkedValues) {
  for (const auto& w : kWorked) {
    SCOPED_TRACE(w.date);
    PackedTime p = PackTime(w.date);
    EXPECT_EQ(p, w.word);
    PackedFields f = SplitPackedTime(p);
    EXPECT_EQ(f.century, w.fields.century);
    EXPECT_EQ(f.yearInCentury, w.fields.yearInCentury);
    EXPECT_EQ(f.month, w.fields.month);
    EXPECT_EQ(f.day, w.fields.day);
    EXPECT_EQ(f.timeOfDay, w.fields.timeOfDay);
    EXPECT_EQ(JoinPackedTime(w.fields), w.word);
    EXPECT_DOUBLE_EQ(UnpackTime(p), w.readBack);
  }
}

TEST(PackedTime, MicrosecondsEndingIn999RoundUp) {
  // 2012-04-27 00:00:02 has 1999999 microseconds after truncation.
  PackedFields f = SplitPackedTime(PackTime(41026.0 + 2.0 / 86400.0));
  EXPECT_EQ(f.timeOfDay, 2000000u);
  // Just before midnight carries into the next day, stored as a date with no time.
  PackedTime p = PackTime(1.99999999999);
  EXPECT_FALSE(PackedTimeHasTime(p));
  EXPECT_DOUBLE_EQ(UnpackTime(p), 2.0);
}

TEST(PackedTime, TimeWithoutDate) {
  EXPECT_DOUBLE_EQ(UnpackTime(JoinPackedTime({0, 0, 0, 0, 43200000000ull})), 0.5);
  EXPECT_DOUBLE_EQ(UnpackTime(JoinPackedTime({0, 127, 0, 0, 43200000000ull})), 0.5);
  EXPECT_DOUBLE_EQ(UnpackTime(PACKED_TIME_UNSET), 0.0);
}

TEST(PackedTime, BothFormsOfJanuaryFirstOfYearsDivisibleBy400) {
  for (int year : {400, 800, 1200, 1600, 2000, 2400, 2800, 3200, 3600, 4000, 8000, 9600}) {
    SCOPED_TRACE(year);
    PackedTime packedForm = JoinPackedTime({year / 100 - 1, 100, 1, 1, kNoTime});
    PackedTime plainForm = JoinPackedTime({year / 100, 0, 1, 1, kNoTime});
    EXPECT_EQ(PackedTimeToMicroseconds(packedForm), PackedTimeToMicroseconds(plainForm));
    // Packing always yields the first form.
    EXPECT_EQ(MicrosecondsToPackedTime(PackedTimeToMicroseconds(plainForm)) & ~(kNoTime << 27),
              packedForm & ~(kNoTime << 27));
  }
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

TEST(PackedTime, EveryDayOfTheCalendarRoundTrips) {
  const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::int64_t kTimes[] = {0, 1, 43200000000ll, 86399999999ll};
  std::int64_t dayNumber = 0;  // days since 0001-01-01
  for (int year = 1; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      int days = kDaysInMonth[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
      for (int day = 1; day <= days; ++day, ++dayNumber) {
        for (std::int64_t t : kTimes) {
          std::int64_t us = dayNumber * kMicrosecondsPerDay + t;
          PackedTime p = MicrosecondsToPackedTime(us);
          PackedFields f = SplitPackedTime(p);
          ASSERT_EQ(100 * f.century + static_cast<int>(f.yearInCentury), year) << us;
          ASSERT_EQ(static_cast<int>(f.month), month) << us;
          ASSERT_EQ(static_cast<int>(f.day), day) << us;
          ASSERT_EQ(f.timeOfDay, static_cast<std::uint64_t>(t)) << us;
          ASSERT_EQ(PackedTimeToMicroseconds(p), us);
        }
      }
    }
  }
}

}  // namespace
}  // namespace jk
