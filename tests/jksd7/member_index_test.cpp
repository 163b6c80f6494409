// Paths by id through a node's id index: after every kind of change to the members (inserts and
// removals anywhere, items ahead of children, id changes through OP_NODE_SET_ID and OP_NODE_ASSIGN,
// members shared by several containers or held twice by one, equal ids, a container's items
// replaced, a container freed), "id,X=k" names exactly the k-th member with that id in member
// order, as the member positions ("X=n") show it.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/jksd7/member_ids.h"
#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

class MemberIndex : public LibraryTest {};

constexpr int kMembers = 40;  // well past the size from which nodes are indexed

std::int32_t Remove(NodeHandle parent, std::int32_t index) {
  jk::PositionRecord r =
      index < 0 ? Position(parent, jk::POS_LAST, 0) : Position(parent, jk::POS_INDEX, index);
  return Call(jk::OP_ITEM_REMOVE, &r);
}

// A list of kMembers items with ids i % 7 (many equal ids) and three children with ids 100..102.
Owned MakeContainer() {
  Owned list = MakeList();
  for (int i = 0; i < kMembers; ++i) EXPECT_EQ(InsertItem(list.get(), MakeEmpty(i % 7).get()), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(InsertChild(list.get(), MakeEmpty(100 + i).get()), 1);
  return list;
}

Owned Member(NodeHandle container, int position) {
  return Resolve(container, ("X=" + std::to_string(position)).c_str());
}

struct Change {
  const char* name;
  std::function<void(NodeHandle container)> apply;
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"an item appended ahead of the children",
       [](NodeHandle c) { EXPECT_EQ(InsertItem(c, MakeEmpty(3).get()), 1); }},
      {"a child appended at the end", [](NodeHandle c) { EXPECT_EQ(InsertChild(c, MakeEmpty(3).get()), 1); }},
      {"a run of items appended ahead of the children, past one leaf",
       [](NodeHandle c) {
         std::vector<Owned> nodes;
         std::vector<NodeHandle> handles;
         for (int i = 0; i < 90; ++i) handles.push_back(nodes.emplace_back(MakeEmpty(i % 5)).get());
         jk::ItemsRecord r{};
         r.list = c;
         r.count = static_cast<std::int32_t>(handles.size());
         r.items = handles.data();
         EXPECT_EQ(Call(jk::OP_ITEMS_APPEND, &r), 1);
       }},
      {"an item inserted at the front",
       [](NodeHandle c) { EXPECT_EQ(InsertItem(c, MakeEmpty(3).get(), 0), 1); }},
      {"an item inserted in the middle",
       [](NodeHandle c) { EXPECT_EQ(InsertItem(c, MakeEmpty(100).get(), 17), 1); }},
      {"a child inserted before the others",
       [](NodeHandle c) { EXPECT_EQ(InsertChild(c, MakeEmpty(0).get(), 0), 1); }},
      {"the first member removed", [](NodeHandle c) { EXPECT_EQ(Remove(c, 0), 1); }},
      {"a middle member removed", [](NodeHandle c) { EXPECT_EQ(Remove(c, 20), 1); }},
      {"the last member removed", [](NodeHandle c) { EXPECT_EQ(Remove(c, -1), 1); }},
      {"the first child removed", [](NodeHandle c) { EXPECT_EQ(Remove(c, kMembers), 1); }},
      {"an id changed to a rarer one", [](NodeHandle c) { EXPECT_EQ(SetId(Member(c, 5).get(), 101), 1); }},
      {"an id changed to an equal one further on",
       [](NodeHandle c) { EXPECT_EQ(SetId(Member(c, 39).get(), 0), 1); }},
      {"an id set to what it was", [](NodeHandle c) { EXPECT_EQ(SetId(Member(c, 6).get(), 6), 1); }},
      {"an id changed by an assignment",
       [](NodeHandle c) {
         Owned m = Member(c, 8);
         std::int32_t v = 5;
         jk::NodeRecord r = Record(jk::NT_INT, 4, 1, &v, 77);
         r.handle = m.get();
         EXPECT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
       }},
      {"the list's items replaced by an assignment",
       [](NodeHandle c) {
         jk::NodeRecord r = Record(jk::NT_LIST, 0, 0, nullptr, 0);
         r.handle = c;
         EXPECT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
         for (int i = 0; i < kMembers; ++i) EXPECT_EQ(InsertItem(c, MakeEmpty(i % 3).get()), 1);
       }},
      {"a member held twice, its id changed",
       [](NodeHandle c) {
         Owned m = Member(c, 3);
         EXPECT_EQ(InsertChild(c, m.get()), 1);
         EXPECT_EQ(InsertItem(c, m.get(), 30), 1);
         ExpectIdsFindTheirMembers(c, "held three times");
         EXPECT_EQ(SetId(m.get(), 55), 1);
       }},
      {"a member moved to the end by removal and insertion",
       [](NodeHandle c) {
         Owned m = Member(c, 2);
         EXPECT_EQ(Remove(c, 2), 1);
         EXPECT_EQ(InsertChild(c, m.get()), 1);
       }},
  };
  return changes;
}

TEST_F(MemberIndex, EveryChangeKeepsIdsFindingTheirMembers) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    Owned container = MakeContainer();
    ExpectIdsFindTheirMembers(container.get(), "before");  // makes the index
    change.apply(container.get());
    ExpectIdsFindTheirMembers(container.get(), "after");
  }
}

TEST_F(MemberIndex, ChangesOneAfterAnother) {
  Owned container = MakeContainer();
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    change.apply(container.get());
    ExpectIdsFindTheirMembers(container.get(), "after");
  }
}

// A member of three indexed containers (two lists and, twice, a node's children) changes its id:
// each of them finds it under the new id only, and one freed in between does not disturb the others.
TEST_F(MemberIndex, ASharedMemberChangesItsIdInEveryContainer) {
  Owned a = MakeContainer();
  Owned b = MakeContainer();
  Owned c = MakeContainer();
  Owned shared = MakeEmpty(3);
  ASSERT_EQ(InsertItem(a.get(), shared.get(), 10), 1);
  ASSERT_EQ(InsertItem(b.get(), shared.get()), 1);
  ASSERT_EQ(InsertChild(c.get(), shared.get(), 1), 1);
  ASSERT_EQ(InsertChild(c.get(), shared.get()), 1);
  for (NodeHandle n : {a.get(), b.get(), c.get()}) ExpectIdsFindTheirMembers(n, "indexed");
  ASSERT_EQ(SetId(shared.get(), 900), 1);
  for (NodeHandle n : {a.get(), b.get(), c.get()}) {
    ExpectIdsFindTheirMembers(n, "after the change");
    EXPECT_EQ(Resolve(n, "900").get(), shared.get());
  }
  // b goes; its entry may be used again by a node that is no container of `shared`.
  b.Reset();
  Owned other = MakeContainer();
  ExpectIdsFindTheirMembers(other.get(), "a new container");
  ASSERT_EQ(SetId(shared.get(), 901), 1);
  for (NodeHandle n : {a.get(), c.get(), other.get()})
    ExpectIdsFindTheirMembers(n, "after the second change");
  EXPECT_EQ(Resolve(c.get(), "901,X=1").get(), shared.get());
  EXPECT_FALSE(Resolve(other.get(), "901"));
}

// Random changes to one wide node, checked against the positions after each.
TEST_F(MemberIndex, RandomChangesToAWideNode) {
  Owned container = MakeContainer();
  Xorshift rng{0x9E3779B97F4A7C15ull};
  auto next = [&](std::uint32_t below) { return rng.Below(below); };
  std::vector<Owned> spare;  // nodes that are members elsewhere too
  for (int i = 0; i < 4; ++i) spare.push_back(MakeEmpty(i));
  for (int step = 0; step < 300; ++step) {
    const std::int32_t members = Info(container.get()).count + Info(container.get()).children;
    const std::int32_t id = static_cast<std::int32_t>(next(9));
    switch (next(6)) {
      case 0:
        ASSERT_EQ(InsertItem(container.get(), MakeEmpty(id).get(), static_cast<std::int32_t>(next(50))), 1);
        break;
      case 1:
        ASSERT_EQ(InsertChild(container.get(), spare[next(4)].get(), static_cast<std::int32_t>(next(5))), 1);
        break;
      case 2:
        if (members > 0) {
          ASSERT_EQ(Remove(container.get(), static_cast<std::int32_t>(next(members))), 1);
        }
        break;
      case 3:
        ASSERT_EQ(SetId(spare[next(4)].get(), id), 1);
        break;
      default:
        if (members > 0) {
          ASSERT_EQ(SetId(Member(container.get(), static_cast<int>(next(members))).get(), id), 1);
        }
        break;
    }
    ExpectIdsFindTheirMembers(container.get(), ("step " + std::to_string(step)).c_str());
    if (HasFailure()) return;
  }
}

// A node of thousands of items and children (its members several levels deep in their trees):
// inserts and removals anywhere, id changes and a member held twice, checked after each against
// the members as the test keeps them, by position and by id (sampled), and wholly at the end.
TEST_F(MemberIndex, EditsAnywhereInAVeryWideNode) {
  constexpr int kItems = 3000, kChildren = 2000, kIds = 40;
  Owned container = MakeList();
  std::vector<NodeHandle> members;  // in member order
  std::vector<Owned> keep;
  std::size_t items = 0;
  std::unordered_map<NodeHandle, std::int32_t> ids;  // of every node made
  auto make = [&](std::int32_t id) {
    keep.push_back(MakeEmpty(id));
    ids[keep.back().get()] = id;
    return keep.back().get();
  };
  for (int i = 0; i < kItems; ++i) {
    ASSERT_EQ(InsertItem(container.get(), members.emplace_back(make(i % kIds))), 1);
    ++items;
  }
  for (int i = 0; i < kChildren; ++i)
    ASSERT_EQ(InsertChild(container.get(), members.emplace_back(make(100 + i % kIds))), 1);
  EXPECT_EQ(Resolve(container.get(), "0").get(), members[0]);  // makes the index
  Xorshift rng{0x243F6A8885A308D3ull};
  for (int step = 0; step < 600; ++step) {
    const std::uint32_t n = static_cast<std::uint32_t>(members.size());
    const std::int32_t id = static_cast<std::int32_t>(rng.Below(kIds + 3));
    switch (rng.Below(5)) {
      case 0: {
        const std::uint32_t at = rng.Below(static_cast<std::uint32_t>(items) + 1);
        NodeHandle m = rng.Below(4) ? make(id) : members[rng.Below(n)];  // sometimes held again
        ASSERT_EQ(InsertItem(container.get(), m, static_cast<std::int32_t>(at)), 1);
        members.insert(members.begin() + at, m);
        ++items;
        break;
      }
      case 1: {
        const std::uint32_t at = rng.Below(n - static_cast<std::uint32_t>(items) + 1);
        NodeHandle m = make(id);
        ASSERT_EQ(InsertChild(container.get(), m, static_cast<std::int32_t>(at)), 1);
        members.insert(members.begin() + static_cast<std::ptrdiff_t>(items + at), m);
        break;
      }
      case 2:
      case 3: {
        const std::uint32_t at = rng.Below(n);
        ASSERT_EQ(Remove(container.get(), static_cast<std::int32_t>(at)), 1);
        members.erase(members.begin() + at);
        if (at < items) --items;
        break;
      }
      default: {
        const NodeHandle m = members[rng.Below(n)];
        ASSERT_EQ(SetId(m, id), 1);
        ids[m] = id;
        break;
      }
    }
    // Sampled: members by position, and each as the k-th of its id, k counted in the kept order.
    for (int probe = 0; probe < 3; ++probe) {
      const std::uint32_t p = rng.Below(static_cast<std::uint32_t>(members.size()));
      ASSERT_EQ(Member(container.get(), static_cast<int>(p)).get(), members[p]) << "X=" << p;
      const std::int32_t wanted = ids[members[p]];
      std::uint32_t k = 0;
      for (std::uint32_t q = 0; q < p; ++q) k += ids[members[q]] == wanted;
      ASSERT_EQ(Resolve(container.get(), ById(wanted, k).c_str()).get(), members[p])
          << "path " << ById(wanted, k);
    }
  }
  ExpectIdsFindTheirMembers(container.get(), "at the end");
}

// Deep trees: a path through 20,000 levels, by position and by id, and one level too far.
TEST_F(MemberIndex, PathsThroughDeepTrees) {
  constexpr int kDepth = 20000;
  Owned top = MakeList();
  NodeHandle bottom = top.get();
  std::string byPosition, byId;
  for (int level = 0; level < kDepth; ++level) {
    Owned next = MakeEmpty(level);
    ASSERT_EQ(InsertChild(bottom, MakeEmpty(-1).get()), 1);  // a sibling before it
    ASSERT_EQ(InsertChild(bottom, next.get()), 1);
    bottom = next.get();
    byPosition += "X=1/";
    byId += std::to_string(level) + "/";
  }
  EXPECT_EQ(Resolve(top.get(), byPosition.c_str()).get(), bottom);
  EXPECT_EQ(Resolve(top.get(), byId.c_str()).get(), bottom);
  EXPECT_FALSE(Resolve(top.get(), (byId + "0").c_str()));
  EXPECT_EQ(LastCode(), jk::JK_ESRCH);
  // A syntax error at the very end is still found once the path has led nowhere on the way.
  EXPECT_FALSE(Resolve(top.get(), ("5/" + byId + "x").c_str()));
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

}  // namespace
}  // namespace jksd7test
