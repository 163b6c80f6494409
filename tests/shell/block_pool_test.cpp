// BlockPool: blocks of its size come back to the next Take, at most Keep are kept, other sizes go
// to the heap, and threads taking and giving at once each get blocks of their own.
#include "framework/block_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace jk::test {
namespace {

constexpr std::size_t kSize = 48;
constexpr std::size_t kKeep = 4;
using Pool = BlockPool<kSize, kKeep>;

TEST(BlockPool, GivenBlocksComeBackLastFirst) {
  Pool pool;
  void* a = pool.Take(kSize);
  void* b = pool.Take(kSize);
  ASSERT_NE(a, b);
  pool.Give(a, kSize);
  pool.Give(b, kSize);
  EXPECT_EQ(pool.Kept(), 2u);
  EXPECT_EQ(pool.Take(kSize), b);
  EXPECT_EQ(pool.Take(kSize), a);
  EXPECT_EQ(pool.Kept(), 0u);
  pool.Give(a, kSize);
  pool.Give(b, kSize);
}

TEST(BlockPool, KeepsAtMostItsCountAndNoOtherSize) {
  Pool pool;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kKeep + 3; ++i) blocks.push_back(pool.Take(kSize));
  for (void* b : blocks) pool.Give(b, kSize);
  EXPECT_EQ(pool.Kept(), kKeep) << "the rest went back to the heap";
  void* larger = pool.Take(kSize * 2);
  std::memset(larger, 0xA5, kSize * 2);  // the whole size is there
  pool.Give(larger, kSize * 2);
  EXPECT_EQ(pool.Kept(), kKeep);
  pool.Give(nullptr, kSize);
  EXPECT_EQ(pool.Kept(), kKeep);
}

// Each thread marks the blocks it holds with its own pattern and checks it before giving them
// back: a block handed to two threads at once would show the other's pattern.
TEST(BlockPool, ThreadsTakingAndGivingAtOnceGetBlocksOfTheirOwn) {
  Pool pool;
  std::atomic<int> collisions{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool, &collisions, t] {
      const auto mark = static_cast<unsigned char>(t + 1);
      for (int round = 0; round < 20000; ++round) {
        void* held[3];
        for (void*& b : held) {
          b = pool.Take(kSize);
          std::memset(b, mark, kSize);
        }
        for (void* b : held) {
          const auto* bytes = static_cast<const unsigned char*>(b);
          for (std::size_t i = 0; i < kSize; ++i) {
            if (bytes[i] != mark) {
              collisions.fetch_add(1);
              break;
            }
          }
          pool.Give(b, kSize);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(collisions.load(), 0) << "blocks were held by two threads at once";
  EXPECT_LE(pool.Kept(), kKeep);
}

}  // namespace
}  // namespace jk::test
