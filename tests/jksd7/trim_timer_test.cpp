// TrimTimer: on Windows a trim asked for runs once, a while after the last request, and one asked
// for and then stopped never runs; elsewhere there is no timer, and the caller trims at once.
#include "jksd7/trim_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace jksd7test {
namespace {

using jksd7::TrimTimer;
using Clock = std::chrono::steady_clock;

std::atomic<int> gTrims{0};
void CountTrim() {
  gTrims.fetch_add(1);
}

#ifdef _WIN32

// Waits until the trims counted reach `count`, for many times the delay at most.
bool TrimsReach(int count) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (gTrims.load() < count) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(TrimTimer, RunsOnceAfterTheLastRequest) {
  TrimTimer::Stop();
  gTrims = 0;
  // Requests one after another: one trim, the delay after the last of them.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(TrimTimer::TrimLater(CountTrim));
  const auto last = Clock::now();
  ASSERT_TRUE(TrimsReach(1));
  EXPECT_GE(Clock::now() - last, std::chrono::milliseconds(TrimTimer::kDelayMilliseconds - 20))
      << "the trim ran before the requests had been quiet for the delay";
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * TrimTimer::kDelayMilliseconds));
  EXPECT_EQ(gTrims.load(), 1) << "one trim for one run of requests";
  // And the next request makes the next trim.
  ASSERT_TRUE(TrimTimer::TrimLater(CountTrim));
  EXPECT_TRUE(TrimsReach(2));
  TrimTimer::Stop();
}

TEST(TrimTimer, AStoppedTrimNeverRuns) {
  TrimTimer::Stop();
  gTrims = 0;
  ASSERT_TRUE(TrimTimer::TrimLater(CountTrim));
  TrimTimer::Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TrimTimer::kDelayMilliseconds));
  EXPECT_EQ(gTrims.load(), 0);
  // A timer is made again after a stop.
  ASSERT_TRUE(TrimTimer::TrimLater(CountTrim));
  EXPECT_TRUE(TrimsReach(1));
  TrimTimer::Stop();
}

#else

TEST(TrimTimer, WithoutATimerTheCallerTrimsAtOnce) {
  gTrims = 0;
  EXPECT_FALSE(TrimTimer::TrimLater(CountTrim));
  TrimTimer::Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gTrims.load(), 0) << "nothing runs it later";
}

#endif

}  // namespace
}  // namespace jksd7test
