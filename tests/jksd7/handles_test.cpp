// Handles: values, never pointers; the same node keeps one value; null, forged and stale handles are
// refused by every operation that takes one. References: create gives one, containers hold one.
#include <cstdint>
#include <set>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class Handles : public LibraryTest {};

TEST_F(Handles, NullIsRefusedByEveryOperation) {
  ExpectRefusedEverywhere(0, "jksd7: null node handle");
}

TEST_F(Handles, StaleHandleIsRefusedByEveryOperation) {
  NodeHandle stale = MakeInt(7).get();  // released at the end of the statement
  ASSERT_NE(stale, 0u);
  ExpectRefusedEverywhere(stale, "jksd7: invalid or stale node handle");
  // The freed entry is used again for new nodes; the old handle stays refused.
  Owned again = MakeInt(8);
  EXPECT_NE(again.get(), stale);
  ExpectRefusedEverywhere(stale, "jksd7: invalid or stale node handle");
}

TEST_F(Handles, ForgedValuesAreRefused) {
  Owned live = MakeInt(1);
  const NodeHandle h = live.get();
  const NodeHandle forged[] = {
      h + (1ull << 32),                         // right index, later generation
      h - (1ull << 32),                         // earlier generation
      h + 1,                                    // an index never used
      h & 0xFFFFFFFFull,                        // generation 0
      h & ~0xFFFFFFFFull,                       // index part 0
      0xFFFFFFFFFFFFFFFFull,                    // everything set
      reinterpret_cast<std::uintptr_t>(&live),  // a pointer
      1,
  };
  for (NodeHandle f : forged) {
    SCOPED_TRACE(f);
    ExpectRefusedEverywhere(f, "jksd7: invalid or stale node handle");
  }
  EXPECT_EQ(jksd7::LiveCount(0), 1);  // the forged calls touched nothing
}

TEST_F(Handles, SameNodeAlwaysHasTheSameValue) {
  Owned list = MakeList();
  Owned item = MakeInt(3, 4, 9);
  ASSERT_EQ(InsertItem(list.get(), item.get()), 1);
  Owned got = GetItem(list.get(), 0);
  EXPECT_EQ(got.get(), item.get());
  Owned viaPath = Resolve(list.get(), "9");
  EXPECT_EQ(viaPath.get(), item.get());
  Owned root = Resolve(list.get(), "");
  EXPECT_EQ(root.get(), list.get());
}

TEST_F(Handles, HandlesOfLiveNodesAreDistinct) {
  std::vector<Owned> nodes;
  std::set<NodeHandle> seen;
  for (int i = 0; i < 1000; ++i) {
    nodes.push_back(MakeInt(i));
    EXPECT_TRUE(seen.insert(nodes.back().get()).second);
    if (i % 3 == 0) nodes.erase(nodes.begin() + i / 2);  // free some, so entries are used again
  }
  for (const Owned& n : nodes) EXPECT_EQ(seen.count(n.get()), 1u);
}

TEST_F(Handles, CreateGivesOneReference) {
  NodeHandle h = MakeInt(5).release();
  ASSERT_EQ(jksd7::LiveCount(0), 1);
  ASSERT_EQ(AddRef(h), 1);
  ASSERT_EQ(AddRef(h), 1);
  EXPECT_EQ(Release(h), 1);
  EXPECT_EQ(Release(h), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 1);
  EXPECT_EQ(Release(h), 1);  // the creator's reference: the node goes
  EXPECT_EQ(jksd7::LiveCount(0), 0);
  EXPECT_EQ(Release(h), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

TEST_F(Handles, ContainersHoldTheirOwnReferences) {
  Owned list = MakeList();
  Owned parent = MakeEmpty();
  NodeHandle item = MakeInt(1).release();
  ASSERT_EQ(InsertItem(list.get(), item), 1);
  ASSERT_EQ(InsertChild(parent.get(), item), 1);
  ASSERT_EQ(InsertItem(list.get(), item), 1);  // twice in the same list
  EXPECT_EQ(Release(item), 1);                 // the caller lets go; three holders remain
  EXPECT_EQ(Info(item).type, jk::NT_INT);
  list.Reset();  // drops two references
  EXPECT_EQ(Info(item).type, jk::NT_INT);
  EXPECT_EQ(jksd7::LiveCount(0), 2);
  parent.Reset();  // the last holder
  EXPECT_EQ(jksd7::LiveCount(0), 0);
  jk::NodeRecord r{};
  r.handle = item;
  EXPECT_EQ(Call(jk::OP_NODE_INFO, &r), 0);
}

TEST_F(Handles, ReleasingAContainersReferenceIsRefused) {
  Owned list = MakeList();
  Owned parent = MakeEmpty();
  NodeHandle item = MakeInt(1).release();
  ASSERT_EQ(InsertItem(list.get(), item), 1);
  ASSERT_EQ(InsertChild(parent.get(), item), 1);
  ASSERT_EQ(Release(item), 1);  // the caller's own reference
  // What is left belongs to the list and the parent: an extra release would free a held node.
  EXPECT_EQ(Release(item), 0);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: no caller holds a reference to this node");
  EXPECT_EQ(ReadText(list.get()), "[1]");
  // A reference handed out again may be dropped again.
  Owned got = GetItem(list.get(), 0);
  EXPECT_EQ(got.get(), item);
}

}  // namespace
}  // namespace jksd7test
