// Threads and the node table's shards: every thread makes its nodes in a shard of its own, so these
// tests mix nodes of many shards in one tree. Threads on trees of their own always read back what
// they wrote; threads that fill, empty, re-id and read wide containers together leave every
// container's id index agreeing with its members; and everything given back leaves no node alive.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/jksd7/member_ids.h"
#include "tests/jksd7/reshape_walk.h"
#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

constexpr int kThreads = 8;

bool IsDocumentedCode(std::int32_t code) {
  return code == jk::JK_EINVAL || code == jk::JK_ERANGE || code == jk::JK_ENOMEM || code == jk::JK_ELOOP ||
         code == jk::JK_ESRCH;
}

// Each thread: a node of 200 children whose ids are their positions and whose values are three
// times their ids; it swaps ids and values of two children at a time and finds them again by id.
TEST(Shards, ThreadsOnTreesOfTheirOwnReadBackWhatTheyWrote) {
  constexpr int kChildren = 200;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      Xorshift rng{0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(t + 1)};
      Owned root = MakeList(t);
      std::vector<std::int32_t> idAt(kChildren);  // the id of the child at each position
      for (int i = 0; i < kChildren; ++i) {
        idAt[i] = i;
        if (InsertChild(root.get(), MakeInt(3 * i, 8, i).get()) != 1) ++mismatches[t];
      }
      for (int step = 0; step < 3000; ++step) {
        const int a = static_cast<int>(rng.Below(kChildren));
        const int b = static_cast<int>(rng.Below(kChildren));
        Owned na = Resolve(root.get(), ("X=" + std::to_string(a)).c_str());
        Owned nb = Resolve(root.get(), ("X=" + std::to_string(b)).c_str());
        if (a != b) {
          std::swap(idAt[a], idAt[b]);
          if (SetId(na.get(), idAt[a]) != 1 || SetId(nb.get(), idAt[b]) != 1) ++mismatches[t];
        }
        const std::int32_t id = idAt[rng.Below(kChildren)];
        Owned found = Resolve(root.get(), std::to_string(id).c_str());
        std::int64_t value = -1;
        if (!found || Info(found.get()).id != id || !ReadAs(found.get(), jk::NT_INT, &value) ||
            value % 3 != 0)
          ++mismatches[t];
        // The value follows the node, not the id: the node at the id's position holds it.
        int position = 0;
        while (idAt[position] != id) ++position;
        if (value != 3 * position) ++mismatches[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

// Wide lists made by this thread; the workers put their own nodes in, take members out, change ids
// of members and of their nodes, look members up by id, read the lists as text and put the lists
// into each other (where no cycle forms). Afterwards each list's ids find exactly its members.
TEST(Shards, WideContainersSharedByEveryThreadStayIndexedRight) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  constexpr int kContainers = 4;
  std::vector<NodeHandle> containers;
  for (int c = 0; c < kContainers; ++c) {
    Owned list = MakeList(c);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(InsertItem(list.get(), MakeInt(i, 4, i % 5).get()), 1);
    containers.push_back(list.release());
  }
  std::vector<int> badFailures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &containers, &badFailures] {
      Xorshift rng{0xD1B54A32D192ED03ull * static_cast<std::uint64_t>(t + 1)};
      std::vector<Owned> mine;
      for (int i = 0; i < 16; ++i) mine.push_back(MakeList(i % 5));
      auto check = [&](std::int32_t result) {
        if (result != 1 && !IsDocumentedCode(LastCode())) ++badFailures[t];
      };
      for (int step = 0; step < 4000; ++step) {
        const NodeHandle c = containers[rng.Below(kContainers)];
        const std::int32_t id = static_cast<std::int32_t>(rng.Below(6));
        switch (rng.Below(8)) {
          case 0:
            check(InsertItem(c, mine[rng.Below(16)].get(), static_cast<std::int32_t>(rng.Below(40))));
            break;
          case 1:
            if (Info(c).count > 24) {
              jk::PositionRecord r = Position(c, jk::POS_INDEX, static_cast<std::int32_t>(rng.Below(24)));
              check(Call(jk::OP_ITEM_REMOVE, &r));
            }
            break;
          case 2:
            check(SetId(mine[rng.Below(16)].get(), id));
            break;
          case 3: {
            Owned m = Resolve(c, ("X=" + std::to_string(rng.Below(24))).c_str());
            if (m) check(SetId(m.get(), id));
            break;
          }
          case 4: {
            jk::PathRecord r{c, nullptr, 0};
            const std::string path = ById(id, rng.Below(3));
            r.path = path.c_str();
            const std::int32_t result = Call(jk::OP_PATH_RESOLVE, &r);
            check(result);
            if (result == 1) check(Release(r.target));
            break;
          }
          case 5: {
            char text[64];
            jk::NodeRecord r = Record(jk::NT_STRING, 0, 0, text);
            r.handle = c;
            r.capacity = sizeof text;
            check(Call(jk::OP_NODE_READ, &r));
            break;
          }
          case 6:
            check(InsertChild(mine[rng.Below(16)].get(), containers[rng.Below(kContainers)]));
            break;
          default:
            check(InsertItem(mine[rng.Below(16)].get(), mine[rng.Below(16)].get()));
            break;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(badFailures[t], 0) << "thread " << t;
  for (NodeHandle c : containers) ExpectIdsFindTheirMembers(c, "after the threads");
  for (NodeHandle c : containers) EXPECT_EQ(Release(c), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

// Moves that resolve from what they know, beside a thread that reshapes the subtree they move
// through: every landing is what the whole path names in a state the tree was in meanwhile.
TEST(Shards, MovesThroughASubtreeBeingReshapedLandWhereTheirWholePathsName) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  constexpr int kWalkers = 2, kMoves = 20000;
  const ReshapeWalkResult result = RunReshapeWalk(kWalkers, kMoves);
  EXPECT_EQ(result.problem, "");
  EXPECT_EQ(result.moves, kWalkers * kMoves);
  // Both ways of answering were taken: from a known node, and whole after a change.
  EXPECT_GT(result.trusted, kMoves / 10);
  EXPECT_GT(result.restarts, kMoves / 10);
  EXPECT_GT(result.reshapes, kMoves / 10);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

}  // namespace
}  // namespace jksd7test
