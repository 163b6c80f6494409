// Loading and unloading a module many times, in one thread and in many: the first free indexes of the
// process's thread storage and fiber storage are the witnesses that no load keeps an index it took,
// and the process's private memory that no load keeps its memory.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace jk::test {

// The index the next TlsAlloc would hand out (given back at once).
inline DWORD FirstFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  return index;
}

// The same for fiber storage.
inline DWORD FirstFreeFlsIndex() {
  const DWORD index = FlsAlloc(nullptr);
  if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
  return index;
}

// Both, to compare at once.
struct FreeIndexes {
  DWORD tls;
  DWORD fls;
  bool operator==(const FreeIndexes&) const = default;
};
inline FreeIndexes FirstFreeIndexes() {
  return {FirstFreeTlsIndex(), FirstFreeFlsIndex()};
}
inline void PrintTo(const FreeIndexes& f, std::ostream* os) {
  *os << "thread storage " << f.tls << ", fiber storage " << f.fls;
}

// The process's private memory, in bytes (0 when it cannot be had).
inline std::size_t PrivateBytes() {
  // The plain counters (the extended ones are not answered everywhere): their page file usage is
  // the process's private commit.
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}
// What ten thousand lives may add: a few bytes a life of the system's own bookkeeping pass, a module's
// tables or spans (hundreds of kilobytes a load) do not.
inline constexpr std::size_t kMemoryGrowthAllowed = std::size_t{64} << 20;

// One life of the module: load it, use it, let it go, and see it gone. Answers what went wrong, or
// nothing.
using ModuleLife = std::function<std::string()>;

inline constexpr int kLives = 10000;
// How often the index is looked at: a module that keeps one index a load fails here long before the
// process runs out of indexes (about 1,000 on 32-bit Windows).
inline constexpr int kLookEvery = 100;

// kLives runs of `live` one after another (it answers "" for a good life, else what went wrong),
// each run named `what` in messages: the first free indexes stay where the first run left them, and
// the private bytes grow by less than kMemoryGrowthAllowed.
template <typename Live>
void LivesOf(Live live, const char* what) {
  ASSERT_EQ(live(), "") << "first " << what;  // the system's own first-use storage is taken here
  const FreeIndexes start = FirstFreeIndexes();
  ASSERT_NE(start.tls, TLS_OUT_OF_INDEXES);
  ASSERT_NE(start.fls, FLS_OUT_OF_INDEXES);
  const std::size_t memory = PrivateBytes();
  ASSERT_GT(memory, 0u);
  for (int i = 1; i <= kLives; ++i) {
    ASSERT_EQ(live(), "") << what << " " << i;
    if (i % kLookEvery == 0) {
      ASSERT_EQ(FirstFreeIndexes(), start) << "after " << i << " " << what << "s";
    }
  }
  EXPECT_EQ(FirstFreeIndexes(), start);
  const std::size_t now = PrivateBytes();
  EXPECT_LT(now > memory ? now - memory : 0, kMemoryGrowthAllowed)
      << "private bytes " << memory << " -> " << now;
}

// kLives lives one after another in this thread.
inline void LivesInOneThread(const ModuleLife& life) {
  LivesOf(life, "life");
}

// kLives threads one after another, each living one life and ending.
inline void LivesInThreadsOfTheirOwn(const ModuleLife& life) {
  LivesOf(
      [&] {
        std::string fault;
        std::thread worker([&] { fault = life(); });
        worker.join();
        return fault;
      },
      "thread");
}

}  // namespace jk::test
