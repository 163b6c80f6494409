// Eight threads, each making 100,000 mixed calls on nodes they share, then giving everything back:
// no crash, no sanitizer report, every failure a documented error, and no node or slot left alive.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

constexpr int kThreads = 8;
constexpr int kOpsPerThread = 100000;
constexpr std::size_t kMaxOwned = 64;

bool IsDocumentedCode(std::int32_t code) {
  return code == jk::JK_EINVAL || code == jk::JK_ERANGE || code == jk::JK_ENOMEM || code == jk::JK_ELOOP ||
         code == jk::JK_ESRCH;
}

struct Worker {
  int index;
  const std::vector<NodeHandle>* shared;
  std::vector<NodeHandle> owned;  // one reference each
  std::vector<NodeHandle> released;
  std::vector<std::int32_t> tokens;
  std::int64_t mismatches = 0;
  std::int64_t badFailures = 0;

  NodeHandle Pick(Xorshift& rng) {
    const std::uint32_t k = rng.Below(10);
    if (k < 5 || owned.empty()) return (*shared)[rng.Below(static_cast<std::uint32_t>(shared->size()))];
    if (k < 9) return owned[rng.Below(static_cast<std::uint32_t>(owned.size()))];
    if (!released.empty()) return released[rng.Below(static_cast<std::uint32_t>(released.size()))];
    return 0;
  }

  void Check(std::int32_t result) {
    if (result == 1) return;
    if (result != 0 || !IsDocumentedCode(LastCode())) ++badFailures;
  }

  void Keep(NodeHandle h) {
    if (owned.size() >= kMaxOwned) {
      Drop(0);
    }
    owned.push_back(h);
  }

  void Drop(std::size_t i) {
    Check(Release(owned[i]));
    if (released.size() < 256) released.push_back(owned[i]);
    owned[i] = owned.back();
    owned.pop_back();
  }

  void Run() {
    Xorshift rng{0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(index + 1)};
    // A private node that nobody else sees: its value must always read back.
    std::int64_t mine = index;
    Owned priv = MakeInt(mine);
    for (int op = 0; op < kOpsPerThread; ++op) {
      switch (rng.Below(16)) {
        case 0: {  // create a scalar, a text or a list
          const std::uint32_t kind = rng.Below(3);
          Owned n = kind == 0   ? MakeInt(rng.Next(), 4, static_cast<std::int32_t>(rng.Below(4)))
                    : kind == 1 ? MakeText("t" + std::to_string(rng.Below(100)))
                                : MakeList(static_cast<std::int32_t>(rng.Below(4)));
          if (n) Keep(n.release());
          break;
        }
        case 1:
        case 2: {  // insert something somewhere
          jk::PositionRecord r = Position(Pick(rng), rng.Below(2) ? jk::POS_APPEND : jk::POS_INDEX,
                                          static_cast<std::int32_t>(rng.Below(4)), Pick(rng));
          const std::int32_t result = Call(rng.Below(2) ? jk::OP_ITEM_INSERT : jk::OP_CHILD_INSERT, &r);
          Check(result);
          break;
        }
        case 3: {  // remove a member, keeping lists small
          jk::PositionRecord r = Position(Pick(rng), rng.Below(2) ? jk::POS_LAST : jk::POS_INDEX,
                                          static_cast<std::int32_t>(rng.Below(3)));
          Check(Call(jk::OP_ITEM_REMOVE, &r));
          break;
        }
        case 4: {  // get an item
          jk::PositionRecord r = Position(Pick(rng), jk::POS_INDEX, static_cast<std::int32_t>(rng.Below(3)));
          const std::int32_t result = Call(jk::OP_ITEM_GET, &r);
          Check(result);
          if (result == 1) Keep(r.item);
          break;
        }
        case 5: {  // resolve a path
          static const char* const kPaths[] = {"", "X=0", "1", "X=1/X=0", "2,X=1", "0/1", "3//X=2"};
          jk::PathRecord r{Pick(rng), kPaths[rng.Below(7)], 0};
          const std::int32_t result = Call(jk::OP_PATH_RESOLVE, &r);
          Check(result);
          if (result == 1) Keep(r.target);
          break;
        }
        case 6: {  // read as text, bounded
          char buf[96];
          jk::NodeRecord r = Record(jk::NT_STRING, 0, 0, buf);
          r.handle = Pick(rng);
          r.capacity = static_cast<std::int32_t>(rng.Below(sizeof buf + 1));
          Check(Call(jk::OP_NODE_READ, &r));
          break;
        }
        case 7: {  // read as a number
          std::int64_t v;
          jk::NodeRecord r = Record(rng.Below(2) ? jk::NT_INT : jk::NT_REAL, 8, 1, &v);
          r.handle = Pick(rng);
          r.capacity = 8;
          Check(Call(jk::OP_NODE_READ, &r));
          break;
        }
        case 8: {  // assign a new value in place
          const std::int32_t v = static_cast<std::int32_t>(rng.Next());
          jk::NodeRecord r =
              rng.Below(4) ? Record(jk::NT_INT, 4, 1, &v, 1) : Record(jk::NT_LIST, 0, 0, nullptr, 2);
          r.handle = Pick(rng);
          Check(Call(jk::OP_NODE_ASSIGN, &r));
          break;
        }
        case 9: {  // info and set id
          jk::NodeRecord r{};
          r.handle = Pick(rng);
          Check(Call(jk::OP_NODE_INFO, &r));
          jk::IdRecord id{Pick(rng), static_cast<std::int32_t>(rng.Below(4)), 0};
          Check(Call(jk::OP_NODE_SET_ID, &id));
          break;
        }
        case 10: {  // another reference to something owned
          if (owned.empty()) break;
          const NodeHandle h = owned[rng.Below(static_cast<std::uint32_t>(owned.size()))];
          if (AddRef(h) == 1) Keep(h);
          break;
        }
        case 11:
        case 12: {  // let go of something
          if (!owned.empty()) Drop(rng.Below(static_cast<std::uint32_t>(owned.size())));
          break;
        }
        case 13: {  // slots
          if (tokens.size() < 16 && rng.Below(2)) {
            jk::SlotRecord s{};
            Check(Call(jk::OP_SLOT_ALLOC, &s));
            if (s.token) tokens.push_back(s.token);
          } else if (!tokens.empty()) {
            std::int32_t t = tokens.back();
            tokens.pop_back();
            jk::SlotRecord s{};
            s.token = t;
            Check(Call(jk::OP_SLOT_OPEN, &s));
            Check(Call(jk::OP_SLOT_CLOSE, &t));
          }
          break;
        }
        case 14: {  // the private node
          mine = static_cast<std::int64_t>(rng.Next()) - 1000;
          jk::NodeRecord r = Record(jk::NT_INT, 8, 1, &mine, 0);
          r.handle = priv.get();
          Check(Call(jk::OP_NODE_ASSIGN, &r));
          std::int64_t back = 0;
          if (!ReadAs(priv.get(), jk::NT_INT, &back) || back != mine) ++mismatches;
          break;
        }
        default: {  // a stale or forged handle
          const NodeHandle h = rng.Below(2) || released.empty()
                                   ? (static_cast<NodeHandle>(rng.Next()) << 32) | rng.Next()
                                   : released[rng.Below(static_cast<std::uint32_t>(released.size()))];
          jk::NodeRecord r{};
          r.handle = h;
          Check(Call(jk::OP_NODE_INFO, &r));
          break;
        }
      }
    }
    while (!owned.empty()) Drop(owned.size() - 1);
    for (std::int32_t t : tokens) Check(Call(jk::OP_SLOT_CLOSE, &t));
  }
};

TEST(Stress, EightThreadsOnSharedNodes) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  std::vector<NodeHandle> shared;
  for (int i = 0; i < 6; ++i) shared.push_back(MakeList(i).release());
  for (int i = 0; i < 6; ++i) shared.push_back(MakeInt(i, 4, i).release());
  std::vector<Worker> workers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    workers[i].index = i;
    workers[i].shared = &shared;
    threads.emplace_back([&workers, i] { workers[i].Run(); });
  }
  for (std::thread& t : threads) t.join();
  for (const Worker& w : workers) {
    EXPECT_EQ(w.mismatches, 0) << "thread " << w.index;
    EXPECT_EQ(w.badFailures, 0) << "thread " << w.index;
  }
  for (NodeHandle h : shared) EXPECT_EQ(Release(h), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
  EXPECT_EQ(jksd7::LiveCount(1), 0);
}

}  // namespace
}  // namespace jksd7test
