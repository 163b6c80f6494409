// The library out of memory: a scripted set of operations (creates, inserts at every place,
// removals, id changes under an id index, the index's build, runs of items, paths, tokens, reads, a
// tree read from JSON) is run with each allocation of each operation refused in turn, the system's
// pages among them. Every refusal must be reported as out of memory (12), leave the tree exactly as
// it was and leak nothing; an operation that gets by without the memory (an index it does without)
// must end as it ends with all the memory it wants. Then shards that cannot grow: at a thread's
// first node, and midway through a put of many nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/jksd7/failing_new.h"
#include "tests/jksd7/member_names.h"
#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

constexpr std::int32_t kOwner = 77;

// The nodes and tokens the script works on; each step fills or uses places of it.
struct World {
  NodeHandle h[11] = {};
  NodeHandle got[8] = {};  // handles from a run of items
  std::int32_t token = 0;

  // Gives everything back; the library is then empty again.
  void Clear() {
    for (NodeHandle& x : h) {
      if (x) Release(x);
      x = 0;
    }
    for (NodeHandle& x : got) {
      if (x) Release(x);
      x = 0;
    }
    if (token) {
      jk::SlotRecord s{};
      s.token = token;
      Call(jk::OP_SLOT_OPEN, &s);  // claimed here unless the script claimed it
      Call(jk::OP_SLOT_CLOSE, &token);
    }
    std::int32_t owner = kOwner;
    Call(jk::OP_SLOT_END_OWNER, &owner);
    token = 0;
  }
};

NodeHandle CreateInto(std::int32_t type, std::int32_t size, std::int32_t count, const void* data,
                      std::int32_t id, NodeHandle* into, std::int32_t* result) {
  jk::NodeRecord r = Record(type, size, count, data, id);
  *result = Call(jk::OP_NODE_CREATE, &r);
  if (*result == 1) *into = r.handle;
  return *into;
}

std::int32_t Create(World&, NodeHandle* into, std::int32_t type, std::int32_t size, std::int32_t count,
                    const void* data, std::int32_t id) {
  std::int32_t result;
  CreateInto(type, size, count, data, id, into, &result);
  return result;
}

std::int32_t PositionCall(std::uint32_t op, NodeHandle node, std::int32_t mode, std::int32_t index,
                          NodeHandle item = 0) {
  jk::PositionRecord r = Position(node, mode, index, item);
  return Call(op, &r);
}

std::int32_t ResolveInto(NodeHandle from, const char* path, NodeHandle* into) {
  jk::PathRecord r{from, path, 0};
  const std::int32_t result = Call(jk::OP_PATH_RESOLVE, &r);
  if (result == 1) *into = r.target;
  return result;
}

// The handles of a run on the stack: the test allocates nothing while the library's allocations are
// refused.
template <std::size_t N>
std::int32_t Run(std::uint32_t op, NodeHandle list, std::int32_t first, std::array<NodeHandle, N> items) {
  jk::ItemsRecord r{};
  r.list = list;
  r.first = first;
  r.count = static_cast<std::int32_t>(N);
  r.items = items.data();
  return Call(op, &r);
}

const char kText[] = "a text longer than eight bytes";
const char kOther[] = "another text, longer again";
const std::int32_t kNumbers[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

struct Step {
  const char* what;
  std::function<std::int32_t(World&)> run;  // the one call whose allocations are refused
  bool allocates = true;                    // whether that call needs any memory of its own
};

const std::vector<Step>& Script() {
  static const std::vector<Step> steps = {
      {"create a list", [](World& w) { return Create(w, &w.h[0], jk::NT_LIST, 0, 0, nullptr, 1); }, false},
      {"create text", [](World& w) { return Create(w, &w.h[1], jk::NT_STRING, sizeof kText, 1, kText, 2); }},
      {"create an array", [](World& w) { return Create(w, &w.h[2], jk::NT_INT_ARRAY, 4, 20, kNumbers, 3); }},
      {"create an empty node", [](World& w) { return Create(w, &w.h[3], jk::NT_EMPTY, 0, 0, nullptr, 5); },
       false},
      {"insert the first item",
       [](World& w) { return PositionCall(jk::OP_ITEM_INSERT, w.h[0], jk::POS_APPEND, 0, w.h[1]); }},
      {"insert the first child",
       [](World& w) { return PositionCall(jk::OP_CHILD_INSERT, w.h[0], jk::POS_APPEND, 0, w.h[2]); }},
      {"append a run of 20 items",
       [](World& w) {
         std::array<NodeHandle, 20> run;
         run.fill(w.h[3]);
         return Run(jk::OP_ITEMS_APPEND, w.h[0], 0, run);
       }},
      {"a path by id among many members: the index is made",
       [](World& w) { return ResolveInto(w.h[0], "5,X=3", &w.h[4]); }},
      {"an id changed under the index", [](World& w) { return SetId(w.h[3], 6); }},
      {"an item inserted first, the index told",
       [](World& w) { return PositionCall(jk::OP_ITEM_INSERT, w.h[0], jk::POS_INDEX, 0, w.h[2]); }},
      {"a child inserted first",
       [](World& w) { return PositionCall(jk::OP_CHILD_INSERT, w.h[0], jk::POS_INDEX, 0, w.h[1]); }},
      {"a member removed from the middle",
       [](World& w) { return PositionCall(jk::OP_ITEM_REMOVE, w.h[0], jk::POS_INDEX, 2); }, false},
      {"a path by an id found through the index",
       [](World& w) { return ResolveInto(w.h[0], "6,X=9", &w.h[5]); }, false},
      {"a name given", [](World& w) { return SetName(w.h[1], u"a name longer than a word"); }},
      {"a member held twenty times named under the index", [](World& w) { return SetName(w.h[3], u"many"); }},
      {"the first member by name: the index lists the names",
       [](World& w) {
         jk::NameFindRecord r{w.h[0], 4, 4, u"many", 0};
         const std::int32_t result = Call(jk::OP_MEMBER_BY_NAME, &r);
         if (result == 1) w.h[9] = r.member;
         return result;
       }},
      {"a path by a long name through the index",
       [](World& w) { return ResolveInto(w.h[0], "'a%20name%20longer%20than%20a%20word'", &w.h[10]); }},
      {"a member held twenty times renamed under the listed names",
       [](World& w) { return SetName(w.h[3], u"others"); }},
      {"get a run of items",
       [](World& w) {
         jk::ItemsRecord r{};
         r.list = w.h[0];
         r.first = 1;
         r.count = 8;
         r.items = w.got;
         return Call(jk::OP_ITEMS_GET, &r);
       },
       false},
      {"give the run back",
       [](World& w) {
         std::array<NodeHandle, 8> run;
         std::copy(std::begin(w.got), std::end(w.got), run.begin());
         const std::int32_t result = Run(jk::OP_NODES_RELEASE, 0, 0, run);
         if (result == 1)
           for (NodeHandle& x : w.got) x = 0;
         return result;
       },
       false},
      {"a list that holds the first",
       [](World& w) { return Create(w, &w.h[6], jk::NT_LIST, 0, 0, nullptr, 7); }, false},
      {"the first as its child",
       [](World& w) { return PositionCall(jk::OP_CHILD_INSERT, w.h[6], jk::POS_APPEND, 0, w.h[0]); }},
      {"a cycle refused after a search",
       [](World& w) { return PositionCall(jk::OP_ITEM_INSERT, w.h[0], jk::POS_APPEND, 0, w.h[6]); }},
      {"a path of two segments", [](World& w) { return ResolveInto(w.h[6], "1/6,X=2", &w.h[7]); }, false},
      {"the first list's items replaced",
       [](World& w) {
         return Run(jk::OP_ITEMS_REPLACE, w.h[0], 9,
                    std::array<NodeHandle, 4>{w.h[1], w.h[2], w.h[3], w.h[1]});
       }},
      {"text assigned over the array",
       [](World& w) {
         jk::NodeRecord r = Record(jk::NT_STRING, sizeof kOther, 1, kOther, 3);
         r.handle = w.h[2];
         return Call(jk::OP_NODE_ASSIGN, &r);
       }},
      {"a list's text read",
       [](World& w) {
         char text[256];
         jk::NodeRecord r = Record(jk::NT_STRING, 0, 0, text);
         r.handle = w.h[6];
         r.capacity = sizeof text;
         return Call(jk::OP_NODE_READ, &r);
       }},
      {"a token allocated",
       [](World& w) {
         jk::SlotRecord s{};
         s.owner = kOwner;
         const std::int32_t result = Call(jk::OP_SLOT_ALLOC, &s);
         if (result == 1) w.token = s.token;
         return result;
       }},
      {"the token opened",
       [](World& w) {
         jk::SlotRecord s{};
         s.token = w.token;
         return Call(jk::OP_SLOT_OPEN, &s);
       },
       false},
      {"the token closed",
       [](World& w) {
         const std::int32_t result = Call(jk::OP_SLOT_CLOSE, &w.token);
         if (result == 1) w.token = 0;
         return result;
       },
       false},
      {"the last member removed",
       [](World& w) { return PositionCall(jk::OP_ITEM_REMOVE, w.h[6], jk::POS_LAST, 0); }, false},
      {"a tree read from JSON",
       [](World& w) {
         static const char16_t kJson[] = u"[1, \"a text longer than eight\", [2, 3], {\"k\": [4]}]";
         jk::JsonRecord r{};
         r.text = kJson;
         r.length = static_cast<std::int32_t>(std::char_traits<char16_t>::length(kJson));
         const std::int32_t result = Call(jk::OP_NODE_FROM_JSON, &r);
         if (result == 1) w.h[8] = r.handle;
         return result;
       }},
      {"a node released",
       [](World& w) {
         const std::int32_t result = Release(w.h[4]);
         if (result == 1) w.h[4] = 0;
         return result;
       },
       false},
  };
  return steps;
}

// Everything a client can see of the world: each node reached from its places, once (a node seen
// before is named by the order it was first seen in), with its facts, text and members, and the
// live counts. Reads no id, so it makes no index.
class Snapshot {
 public:
  static std::string Of(const World& w) {
    Snapshot s;
    for (NodeHandle h : w.h) s.Dump(h);
    for (NodeHandle h : w.got) s.Dump(h);
    return s.text_ + " nodes " + std::to_string(jksd7::LiveCount(0)) + " slots " +
           std::to_string(jksd7::LiveCount(1)) + " token " + (w.token ? "held" : "none");
  }

 private:
  void Dump(NodeHandle h) {
    if (!h) {
      text_ += "- ";
      return;
    }
    auto [seen, fresh] = order_.emplace(h, static_cast<int>(order_.size()));
    text_ += "#" + std::to_string(seen->second);
    if (!fresh) {
      text_ += " ";
      return;
    }
    const jk::NodeRecord info = Info(h);
    text_ += "{'" + Narrow(NameOf(h)) + "'," + std::to_string(info.id) + "," + std::to_string(info.type) +
             "," + std::to_string(info.size) + "," + std::to_string(info.count) + "," +
             std::to_string(info.children) + "," + ReadText(h) + ":";
    const std::int32_t members = (info.type == jk::NT_LIST ? info.count : 0) + info.children;
    for (std::int32_t m = 0; m < members; ++m) {
      Owned member = Resolve(h, ("X=" + std::to_string(m)).c_str());
      Dump(member.get());
    }
    text_ += "} ";
  }

  std::map<NodeHandle, int> order_;
  std::string text_;
};

// The world after the first `steps` steps of the script, all memory granted.
void Replay(World& w, std::size_t steps) {
  for (std::size_t i = 0; i < steps; ++i) Script()[i].run(w);
}

TEST(OutOfMemory, EveryRefusedAllocationIsReportedAndChangesNothing) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  int refusals = 0, withoutTheMemory = 0;
  std::vector<const char*> allocating;  // the steps that met a refused allocation
  for (std::size_t i = 0; i < Script().size(); ++i) {
    const Step& step = Script()[i];
    SCOPED_TRACE(step.what);
    // The step with all the memory it wants: what it answers and leaves.
    World clean;
    Replay(clean, i);
    const std::int32_t cleanResult = step.run(clean);
    const std::string cleanAfter = Snapshot::Of(clean);
    clean.Clear();
    ASSERT_EQ(jksd7::LiveCount(0), 0);
    for (std::int64_t n = 1;; ++n) {
      World w;
      Replay(w, i);
      const std::string before = Snapshot::Of(w);
      FailAllocation(n);
      const std::int32_t result = step.run(w);
      const bool refused = AllocationRefused();
      FailAllocation(0);
      if (refused && n == 1) allocating.push_back(step.what);
      if (!refused) {
        EXPECT_EQ(result, cleanResult) << "allocation " << n;
        w.Clear();
        break;
      }
      const std::string after = Snapshot::Of(w);
      if (result == cleanResult && after == cleanAfter && (result == 1 || LastCode() != jk::JK_ENOMEM)) {
        ++withoutTheMemory;  // it did without: as with all the memory
      } else {
        ++refusals;
        EXPECT_EQ(result, 0) << "allocation " << n;
        EXPECT_EQ(GetLastError().code, jk::JK_ENOMEM) << "allocation " << n;
        EXPECT_EQ(after, before) << "allocation " << n;
      }
      w.Clear();
      ASSERT_EQ(jksd7::LiveCount(0), 0) << "allocation " << n << " leaked nodes";
      ASSERT_EQ(jksd7::LiveCount(1), 0) << "allocation " << n << " leaked slots";
      ASSERT_LT(n, 1000) << "the step never got by";
    }
  }
  // The sweep met every allocating step; some refusals were done without (an index not made or not
  // kept up, which the next path makes again).
  std::vector<const char*> expected;
  for (const Step& step : Script())
    if (step.allocates) expected.push_back(step.what);
  EXPECT_EQ(allocating, expected);
  EXPECT_GT(refusals, static_cast<int>(expected.size()));
  EXPECT_GT(withoutTheMemory, 0);
}

// The JSON text of a list of `items` zeros.
std::u16string Zeros(std::int32_t items) {
  std::u16string text = u"[";
  for (std::int32_t i = 0; i < items; ++i) text += i ? u",0" : u"0";
  return text + u"]";
}

// A tree read from the text, made by the calling thread in its home shard. Allocates nothing of
// the test's own.
std::int32_t ReadJson(const std::u16string& text, NodeHandle* tree) {
  jk::JsonRecord r{};
  r.text = text.data();
  r.length = static_cast<std::int32_t>(text.size());
  const std::int32_t result = Call(jk::OP_NODE_FROM_JSON, &r);
  *tree = result == 1 ? r.handle : 0;
  return result;
}

constexpr std::int32_t kChunk = 8192;  // entries of a node table chunk

// Nodes held while a test runs, so many that the depot of free chunks, which keeps two, is empty:
// the next shard that needs room must ask the system.
class DepotEmptied {
 public:
  DepotEmptied() { EXPECT_EQ(ReadJson(Zeros(4 * kChunk), &list_), 1); }
  ~DepotEmptied() { Release(list_); }

 private:
  NodeHandle list_ = 0;
};

// A thread's first node goes into a shard of its own, which has no room yet: the shard grows by a
// chunk, and that growth refused is a create refused, after which the next create finds room.
TEST(OutOfMemory, AShardThatCannotGrowRefusesTheCreate) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  const DepotEmptied emptied;
  const std::int32_t held = jksd7::LiveCount(0);
  int refused = 0;
  std::thread fresh([&] {
    for (std::int64_t n = 1; n < 100; ++n) {
      const std::int64_t v = 5;
      jk::NodeRecord r = Record(jk::NT_INT, 8, 1, &v, 1);
      FailAllocation(n, Requests::kPages);
      const std::int32_t result = Call(jk::OP_NODE_CREATE, &r);
      const bool failed = AllocationRefused();
      FailAllocation(0);
      if (!failed) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Release(r.handle), 1);
        return;
      }
      ++refused;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(LastCode(), jk::JK_ENOMEM);
      EXPECT_EQ(jksd7::LiveCount(0), held);
    }
  });
  fresh.join();
  EXPECT_GT(refused, 0);
  EXPECT_EQ(jksd7::LiveCount(0), held);
}

// A put of many nodes whose shard cannot grow midway: a list of five chunks' worth read from JSON in
// a fresh shard, with each request for pages refused in turn (the depot gives its two chunks, so
// every refusal falls after the first 16,384 nodes are made), then every allocation of a smaller
// put. Each refused put makes nothing, keeps nothing and says 12; the last one is whole.
TEST(OutOfMemory, APutOfManyNodesIsWholeOrRefusedWhenItsShardCannotGrowMidway) {
  ASSERT_EQ(jksd7::LiveCount(0), 0);
  struct Case {
    const char* what;
    std::int32_t items;
    Requests counted;
  };
  const Case cases[] = {{"pages refused in turn", 5 * kChunk, Requests::kPages},
                        {"every allocation refused in turn", 2 * kChunk + 100, Requests::kAll}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int refused = 0;
    const std::u16string text = Zeros(c.items);
    std::thread fresh([&] {
      for (std::int64_t n = 1;; ++n) {
        NodeHandle list = 0;
        FailAllocation(n, c.counted);
        const std::int32_t result = ReadJson(text, &list);
        const bool failed = AllocationRefused();
        FailAllocation(0);
        if (!failed) {
          ASSERT_EQ(result, 1);
          EXPECT_EQ(Info(list).count, c.items);
          EXPECT_EQ(jksd7::LiveCount(0), c.items + 1);
          EXPECT_EQ(Release(list), 1);
          return;
        }
        ++refused;
        ASSERT_EQ(result, 0) << "allocation " << n;
        EXPECT_EQ(list, 0u);
        EXPECT_EQ(LastCode(), jk::JK_ENOMEM) << "allocation " << n;
        ASSERT_EQ(jksd7::LiveCount(0), 0) << "allocation " << n << " kept nodes";
        ASSERT_LT(n, 5000) << "the put never got by";
      }
    });
    fresh.join();
    EXPECT_GT(refused, c.counted == Requests::kPages ? 2 : 100);
    EXPECT_EQ(jksd7::LiveCount(0), 0);
  }
}

}  // namespace
}  // namespace jksd7test
