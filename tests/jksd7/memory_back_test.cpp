// Memory goes back: node table chunks emptied by frees leave their shards for the common depot,
// which keeps two and gives the rest to the system once no node is live (one chunk may stay
// current) and the frees have been quiet a while; a handle into a range whose memory went
// is refused unread (the sanitizers would see a read of freed memory), and when the range gets
// memory again its new nodes' handles are none of the old ones. The pool's spans, once wholly free,
// go to their depot, which keeps its reserve and gives the rest back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "jksd7/node_table.h"
#include "jksd7/pool.h"
#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

constexpr std::int32_t kChunk = 8192;  // entries of a chunk
constexpr std::size_t kChunkBytes = 5 * 64 * 1024;

class MemoryBack : public LibraryTest {};

std::vector<NodeHandle> MakeInts(std::int32_t count) {
  std::vector<NodeHandle> made;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t v = i;
    jk::NodeRecord r = Record(jk::NT_INT, 8, 1, &v, 1);
    EXPECT_EQ(Call(jk::OP_NODE_CREATE, &r), 1);
    made.push_back(r.handle);
  }
  return made;
}

void ReleaseAll(const std::vector<NodeHandle>& handles) {
  jk::ItemsRecord r{};
  r.count = static_cast<std::int32_t>(handles.size());
  r.items = const_cast<NodeHandle*>(handles.data());
  EXPECT_EQ(Call(jk::OP_NODES_RELEASE, &r), 1);
}

// Whether the table's chunks come down to `bytes` within a few seconds (many times the delay).
bool ChunksBackWithin(const jksd7::NodeTable& table, std::size_t bytes) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (table.ChunkBytes() > bytes) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(MemoryBack, ChunksGoBackAndTheirOldHandlesStayRefused) {
  jksd7::NodeTable& table = jksd7::NodeTable::Instance();
  std::thread fresh([&] {
    // Five chunks of a shard of its own, all freed at once: more than a chunk's worth, and none left.
    const std::vector<NodeHandle> old = MakeInts(5 * kChunk);
    EXPECT_GE(table.ChunkBytes(), 5 * kChunkBytes);
    ReleaseAll(old);
    ASSERT_EQ(jksd7::LiveCount(0), 0);
    // The depot's two, and at most the one chunk a shard keeps current, once the frees have been
    // quiet for the trim timer's delay (at once where there is no timer).
    EXPECT_TRUE(ChunksBackWithin(table, 3 * kChunkBytes)) << table.ChunkBytes() << " bytes of chunks held";
    // Every old handle, at the start, middle and end of each chunk, refused by everything.
    for (std::int32_t c = 0; c < 5; ++c) {
      for (std::int32_t at : {0, kChunk / 2, kChunk - 1}) {
        SCOPED_TRACE(c * kChunk + at);
        ExpectRefusedEverywhere(old[static_cast<std::size_t>(c * kChunk + at)],
                                "jksd7: invalid or stale node handle");
      }
    }
    for (NodeHandle h : old) {
      jk::NodeRecord info{};
      info.handle = h;
      ASSERT_EQ(Call(jk::OP_NODE_INFO, &info), 0);
    }
    // The shard's ranges get memory again: the same indexes, later generations.
    const std::vector<NodeHandle> again = MakeInts(5 * kChunk);
    const std::set<NodeHandle> before(old.begin(), old.end());
    std::set<std::uint32_t> oldIndexes;
    for (NodeHandle h : old) oldIndexes.insert(static_cast<std::uint32_t>(h));
    std::size_t reused = 0;
    for (NodeHandle h : again) {
      EXPECT_EQ(before.count(h), 0u);
      reused += oldIndexes.count(static_cast<std::uint32_t>(h));
    }
    EXPECT_GT(reused, static_cast<std::size_t>(4 * kChunk));  // the ranges, not new ones
    for (NodeHandle h : old) {
      jk::NodeRecord info{};
      info.handle = h;
      ASSERT_EQ(Call(jk::OP_NODE_INFO, &info), 0);
    }
    ReleaseAll(again);
  });
  fresh.join();
}

TEST(PoolMemoryBack, WhollyFreeSpansGoBackBeyondTheReserve) {
  std::thread fresh([] {
    std::vector<void*> blocks;
    for (int i = 0; i < 200000; ++i) blocks.push_back(jksd7::PoolAllocate(16 + (i % 7) * 40));
    for (void* b : blocks) jksd7::PoolFree(b);
    jksd7::PoolThreadEnds();                                  // the cache's blocks back to their spans
    EXPECT_GT(jksd7::PoolHeldBytes(), std::size_t{1} << 20);  // every span is free, in the depot
    jksd7::PoolTrim();
    EXPECT_LE(jksd7::PoolHeldBytes(), std::size_t{1} << 20);  // its reserve of 16 spans
    // Memory from the depot serves again.
    void* again = jksd7::PoolAllocate(100);
    ASSERT_NE(again, nullptr);
    jksd7::PoolFree(again);
  });
  fresh.join();
}

}  // namespace
}  // namespace jksd7test
