// The library's pool on its own: every size up to the largest class and beyond, at every alignment
// asked, comes back writable and distinct; blocks freed by another thread than their maker's are
// handed out again, and threads that end hand their caches back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/jk_assert.h"
#include "jksd7/pool.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define JK_HEAP_BYTES_KNOWN 1
#endif
#endif
#ifndef JK_HEAP_BYTES_KNOWN
#define JK_HEAP_BYTES_KNOWN 0
#endif
#include "tests/jksd7/xorshift.h"

namespace {

using jksd7::PoolAllocate;
using jksd7::PoolFree;

TEST(Pool, BlocksOfEverySizeAreDistinctWritableAndAligned) {
  for (std::size_t alignment : {std::size_t{16}, std::size_t{64}, std::size_t{4096}}) {
    SCOPED_TRACE(alignment);
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t size = 0; size <= 2 * jksd7::kLargestPooled + 40; size += 7) {
      auto* p = static_cast<unsigned char*>(PoolAllocate(size, alignment));
      ASSERT_NE(p, nullptr) << size;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << size;
      std::memset(p, static_cast<int>(size & 0xFF), size);
      blocks.emplace_back(p, size);
    }
    // No block overlaps another: each still holds its own bytes.
    for (const auto& [p, size] : blocks) {
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(size & 0xFF)) << size;
    }
    std::set<unsigned char*> distinct;
    for (const auto& b : blocks) distinct.insert(b.first);
    EXPECT_EQ(distinct.size(), blocks.size());
    for (const auto& b : blocks) PoolFree(b.first);
  }
  PoolFree(nullptr);
}

// A freed block is the next one of its class that the same thread gets: no trip to a depot.
TEST(Pool, AFreedBlockIsReusedByTheThreadThatFreedIt) {
  void* a = PoolAllocate(40);
  PoolFree(a);
  EXPECT_EQ(PoolAllocate(33), a);  // the same class (48 bytes)
  PoolFree(a);
}

// Makers put blocks into a mailbox, others free them; everyone writes its own pattern into what it
// gets, and the thread that frees it finds that pattern whole: no block is handed to two at once.
TEST(Pool, BlocksCrossThreadsWhole) {
  constexpr int kThreads = 8, kRounds = 20000, kBox = 64;
  std::atomic<void*> box[kBox] = {};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      jksd7test::Xorshift rng = jksd7test::Xorshift::Seeded(static_cast<std::uint32_t>(t + 1));
      for (int i = 0; i < kRounds; ++i) {
        const std::size_t size = 16 + rng.Below(600);
        auto* p = static_cast<std::uint32_t*>(PoolAllocate(size));
        if (!p) {
          ++bad;
          continue;
        }
        const std::uint32_t mark = static_cast<std::uint32_t>(t * kRounds + i);
        p[0] = mark;
        p[1] = static_cast<std::uint32_t>(size);
        p[(size / 4) - 1] = ~mark;
        // Swap it with a block another thread left, and check and free that one.
        auto* other = static_cast<std::uint32_t*>(box[rng.Below(kBox)].exchange(p));
        if (other) {
          if (other[(other[1] / 4) - 1] != ~other[0]) ++bad;
          PoolFree(other);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (auto& slot : box) PoolFree(slot.exchange(nullptr));
  EXPECT_EQ(bad.load(), 0);
}

// A block whose header the pool did not write (a stray pointer, a block of another allocator) is
// never taken for one of its own: checked builds stop at it, others leave it as it is.
TEST(Pool, AFreeOfABlockThatIsNotThePoolsIsNeverFollowed) {
  alignas(16) unsigned char foreign[64];
  std::memset(foreign, 0xA5, sizeof foreign);
  std::uint32_t header[2] = {0x12345678u, 1000u};  // no tag of the pool's, a class far past the last
  std::memcpy(foreign, header, sizeof header);
#if JK_CHECKS_ON
  EXPECT_DEATH(PoolFree(foreign + 16), "check failed");
#else
  unsigned char before[sizeof foreign];
  std::memcpy(before, foreign, sizeof foreign);
  PoolFree(foreign + 16);
  EXPECT_EQ(std::memcmp(before, foreign, sizeof foreign), 0);
  // Nothing of it reached a cache: the next blocks are the pool's own.
  void* a = PoolAllocate(16);
  void* b = PoolAllocate(16);
  EXPECT_NE(a, static_cast<void*>(foreign + 16));
  EXPECT_NE(b, static_cast<void*>(foreign + 16));
  PoolFree(a);
  PoolFree(b);
#endif
}

// What an unloading module does: its thread hands its cache back and every span goes back to the
// system; the pool then starts again from nothing. Under AddressSanitizer a block of a span given
// back would be a use after free, and the memory held must be smaller by the spans.
TEST(Pool, ReleasingEverythingGivesTheSpansBackAndStartsAfresh) {
  auto fill = [] {
    std::vector<void*> blocks;
    for (std::size_t size = 1; size <= jksd7::kLargestPooled; size += 13) {
      auto* p = static_cast<unsigned char*>(PoolAllocate(size));
      if (!p) return false;
      std::memset(p, 0xA5, size);
      blocks.push_back(p);
    }
    for (void* b : blocks) PoolFree(b);
    return true;
  };
  ASSERT_TRUE(fill());
  jksd7::PoolThreadEnds();
#if JK_HEAP_BYTES_KNOWN
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
#endif
  jksd7::PoolReleaseAll();
#if JK_HEAP_BYTES_KNOWN
  // Every class had at least one span of 64 KB.
  EXPECT_GE(before - __sanitizer_get_current_allocated_bytes(), std::size_t{20} * 64 * 1024);
#endif
  ASSERT_TRUE(fill());
  jksd7::PoolThreadEnds();
}

}  // namespace
