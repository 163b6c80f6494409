// Items and children: positions, appending past the end, range errors, removal counting items then
// children, shared members, cycles, and freeing deep trees without recursion.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class Members : public LibraryTest {};

// The ids of a node's members, items then children, as the paths "X=n" see them.
std::vector<std::int32_t> MemberIds(NodeHandle h) {
  std::vector<std::int32_t> ids;
  for (int i = 0;; ++i) {
    const std::string path = "X=" + std::to_string(i);
    Owned m = Resolve(h, path.c_str());
    if (!m) break;
    ids.push_back(Info(m.get()).id);
  }
  return ids;
}

std::int32_t Insert(std::uint32_t op, NodeHandle parent, std::int32_t mode, std::int32_t index,
                    NodeHandle item) {
  jk::PositionRecord r = Position(parent, mode, index, item);
  return Call(op, &r);
}

struct InsertCase {
  std::int32_t mode, index;
  std::vector<std::int32_t> expected;  // ids after inserting id 9 into items 1, 2, 3
};

TEST_F(Members, InsertPositions) {
  const InsertCase cases[] = {
      {jk::POS_INDEX, 0, {9, 1, 2, 3}},    {jk::POS_INDEX, 1, {1, 9, 2, 3}},
      {jk::POS_INDEX, 3, {1, 2, 3, 9}},    {jk::POS_INDEX, 4, {1, 2, 3, 9}},
      {jk::POS_INDEX, 1000, {1, 2, 3, 9}}, {jk::POS_APPEND, 0, {1, 2, 3, 9}},
      {jk::POS_APPEND, 1, {1, 2, 3, 9}},
  };
  for (std::uint32_t op : {std::uint32_t{jk::OP_ITEM_INSERT}, std::uint32_t{jk::OP_CHILD_INSERT}}) {
    for (const InsertCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "op " << op << " mode " << c.mode << " index " << c.index);
      Owned list = MakeList();
      for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(Insert(op, list.get(), jk::POS_APPEND, 0, MakeEmpty(id).get()), 1);
      ASSERT_EQ(Insert(op, list.get(), c.mode, c.index, MakeEmpty(9).get()), 1);
      EXPECT_EQ(MemberIds(list.get()), c.expected);
    }
  }
}

TEST_F(Members, InsertRefusals) {
  Owned list = MakeList();
  Owned item = MakeEmpty();
  struct Case {
    std::uint32_t op;
    std::int32_t mode, index;
    std::int32_t code;
    const char* text;
  } cases[] = {
      {jk::OP_ITEM_INSERT, jk::POS_INDEX, -1, jk::JK_ERANGE, "jksd7: position out of range"},
      {jk::OP_CHILD_INSERT, jk::POS_INDEX, -5, jk::JK_ERANGE, "jksd7: position out of range"},
      {jk::OP_ITEM_INSERT, jk::POS_LAST, 0, jk::JK_EINVAL, "jksd7: bad position mode"},
      {jk::OP_CHILD_INSERT, 0, 0, jk::JK_EINVAL, "jksd7: bad position mode"},
      {jk::OP_ITEM_INSERT, 7, 0, jk::JK_EINVAL, "jksd7: bad position mode"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Insert(c.op, list.get(), c.mode, c.index, item.get()), 0);
    LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
  }
  EXPECT_EQ(Insert(jk::OP_ITEM_INSERT, list.get(), jk::POS_APPEND, 0, 0), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null item handle");
  EXPECT_EQ(Info(list.get()).count, 0);
  EXPECT_EQ(Info(list.get()).children, 0);
}

TEST_F(Members, ItemsNeedAListChildrenAnyNode) {
  Owned scalar = MakeInt(3);
  Owned member = MakeEmpty();
  EXPECT_EQ(InsertItem(scalar.get(), member.get()), 0);
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: the node is not a list");
  EXPECT_FALSE(GetItem(scalar.get(), 0));
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
  EXPECT_EQ(InsertChild(scalar.get(), member.get()), 1);
  EXPECT_EQ(Info(scalar.get()).children, 1);
  EXPECT_EQ(Info(scalar.get()).count, 1);  // a scalar's count is its own, not its children's
}

TEST_F(Members, GetTakesItemsOnlyWithAReference) {
  Owned list = MakeList();
  Owned child = MakeEmpty(50);
  ASSERT_EQ(InsertChild(list.get(), child.get()), 1);
  for (int id = 1; id <= 2; ++id) ASSERT_EQ(InsertItem(list.get(), MakeEmpty(id).get()), 1);
  Owned first = GetItem(list.get(), 0);
  EXPECT_EQ(Info(first.get()).id, 1);
  jk::PositionRecord last = Position(list.get(), jk::POS_LAST, 0);
  ASSERT_EQ(Call(jk::OP_ITEM_GET, &last), 1);
  Owned lastItem(last.item);
  EXPECT_EQ(Info(lastItem.get()).id, 2);
  // Index 2 would be the child among the members, but get counts items only.
  EXPECT_FALSE(GetItem(list.get(), 2));
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_ERANGE);
  EXPECT_EQ(e.text, "jksd7: position out of range");
  EXPECT_FALSE(GetItem(list.get(), -1));
  EXPECT_EQ(LastCode(), jk::JK_ERANGE);
  // The reference the get handed out keeps the item alive when the list lets go.
  const NodeHandle kept = first.get();
  list.Reset();
  EXPECT_EQ(Info(kept).id, 1);
}

TEST_F(Members, RemoveCountsItemsThenChildren) {
  struct Case {
    std::int32_t mode, index;
    std::vector<std::int32_t> expected;  // from items 1, 2 and children 3, 4
  } cases[] = {
      {jk::POS_INDEX, 0, {2, 3, 4}}, {jk::POS_INDEX, 1, {1, 3, 4}}, {jk::POS_INDEX, 2, {1, 2, 4}},
      {jk::POS_INDEX, 3, {1, 2, 3}}, {jk::POS_LAST, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " index " << c.index);
    Owned list = MakeList();
    for (int id = 1; id <= 2; ++id) ASSERT_EQ(InsertItem(list.get(), MakeEmpty(id).get()), 1);
    for (int id = 3; id <= 4; ++id) ASSERT_EQ(InsertChild(list.get(), MakeEmpty(id).get()), 1);
    jk::PositionRecord r = Position(list.get(), c.mode, c.index);
    ASSERT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 1);
    EXPECT_EQ(MemberIds(list.get()), c.expected);
    EXPECT_EQ(jksd7::LiveCount(0), 4);  // the removed member is gone
  }
}

TEST_F(Members, RemoveFromANonListRemovesChildren) {
  Owned parent = MakeReal(1.5);
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(InsertChild(parent.get(), MakeEmpty(id).get()), 1);
  jk::PositionRecord r = Position(parent.get(), jk::POS_INDEX, 1);
  ASSERT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 1);
  EXPECT_EQ(MemberIds(parent.get()), (std::vector<std::int32_t>{1, 3}));
  r = Position(parent.get(), jk::POS_LAST, 0);
  ASSERT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 1);
  EXPECT_EQ(MemberIds(parent.get()), (std::vector<std::int32_t>{1}));
}

TEST_F(Members, RemoveRefusals) {
  Owned list = MakeList();
  ASSERT_EQ(InsertItem(list.get(), MakeEmpty().get()), 1);
  struct Case {
    std::int32_t mode, index, code;
  } cases[] = {{jk::POS_INDEX, 1, jk::JK_ERANGE},
               {jk::POS_INDEX, -1, jk::JK_ERANGE},
               {jk::POS_INDEX, 0x7FFFFFFF, jk::JK_ERANGE},
               {jk::POS_APPEND, 0, jk::JK_EINVAL}};
  for (const Case& c : cases) {
    jk::PositionRecord r = Position(list.get(), c.mode, c.index);
    EXPECT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 0);
    EXPECT_EQ(LastCode(), c.code);
  }
  EXPECT_EQ(Info(list.get()).count, 1);
  Owned empty = MakeEmpty();
  jk::PositionRecord r = Position(empty.get(), jk::POS_LAST, 0);
  EXPECT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 0);
  EXPECT_EQ(LastCode(), jk::JK_ERANGE);
}

TEST_F(Members, RemovingOneOccurrenceKeepsASharedMember) {
  Owned a = MakeList();
  Owned b = MakeEmpty();
  Owned shared = MakeInt(5, 4, 77);
  ASSERT_EQ(InsertItem(a.get(), shared.get()), 1);
  ASSERT_EQ(InsertItem(a.get(), shared.get()), 1);
  ASSERT_EQ(InsertChild(b.get(), shared.get()), 1);
  const NodeHandle h = shared.get();
  shared.Reset();
  jk::PositionRecord r = Position(a.get(), jk::POS_INDEX, 0);
  ASSERT_EQ(Call(jk::OP_ITEM_REMOVE, &r), 1);
  EXPECT_EQ(Info(a.get()).count, 1);
  Owned viaB = Resolve(b.get(), "77");
  EXPECT_EQ(viaB.get(), h);
  a.Reset();
  EXPECT_EQ(Info(h).id, 77);
}

TEST_F(Members, InsertsThatWouldMakeACycleAreRefused) {
  // top -> mid (item) -> low (child); a shared side node under both top and low.
  Owned top = MakeList();
  Owned mid = MakeList();
  Owned low = MakeEmpty();
  Owned side = MakeEmpty();
  ASSERT_EQ(InsertItem(top.get(), mid.get()), 1);
  ASSERT_EQ(InsertChild(mid.get(), low.get()), 1);
  ASSERT_EQ(InsertChild(top.get(), side.get()), 1);
  ASSERT_EQ(InsertChild(low.get(), side.get()), 1);  // shared, no cycle
  struct Case {
    const char* name;
    std::uint32_t op;
    NodeHandle parent, item;
  } cycles[] = {
      {"self as item", jk::OP_ITEM_INSERT, top.get(), top.get()},
      {"self as child", jk::OP_CHILD_INSERT, low.get(), low.get()},
      {"parent under child", jk::OP_CHILD_INSERT, low.get(), mid.get()},
      {"root under grandchild", jk::OP_CHILD_INSERT, low.get(), top.get()},
      {"root under shared leaf", jk::OP_CHILD_INSERT, side.get(), top.get()},
      {"list into its own item", jk::OP_ITEM_INSERT, mid.get(), top.get()},
  };
  for (const auto& c : cycles) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Insert(c.op, c.parent, jk::POS_APPEND, 0, c.item), 0);
    LastError e = GetLastError();
    EXPECT_EQ(e.code, jk::JK_ELOOP);
    EXPECT_EQ(e.text, "jksd7: the insert would make a node its own descendant");
  }
  // Sharing without a cycle is fine: low under top as well.
  EXPECT_EQ(InsertChild(top.get(), low.get()), 1);
  EXPECT_EQ(MemberIds(top.get()).size(), 3u);
}

TEST_F(Members, MillionDeepChainFreesWithoutRecursion) {
  constexpr int kDepth = 1000000;
  NodeHandle top = MakeEmpty().release();
  NodeHandle bottom = top;
  for (int i = 0; i < kDepth; ++i) {
    Owned next = MakeEmpty();
    ASSERT_EQ(InsertChild(bottom, next.get()), 1);
    bottom = next.get();
  }
  EXPECT_EQ(jksd7::LiveCount(0), kDepth + 1);
  // A cycle search over the whole chain, from the top: refused, nothing changed.
  EXPECT_EQ(InsertChild(bottom, top), 0);
  EXPECT_EQ(LastCode(), jk::JK_ELOOP);
  EXPECT_EQ(Release(top), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

TEST_F(Members, DeepListOfListsFreesAndPrints) {
  constexpr int kDepth = 200000;
  NodeHandle top = MakeList().release();
  NodeHandle bottom = top;
  for (int i = 0; i < kDepth; ++i) {
    Owned next = MakeList();
    ASSERT_EQ(InsertItem(bottom, next.get()), 1);
    bottom = next.get();
  }
  // The text form walks the nesting with its own stack; a small buffer stops it early.
  EXPECT_EQ(ReadText(top, 8), "[[[[[[[");
  std::string all = ReadText(top, 2 * kDepth + 2);
  EXPECT_EQ(all.size(), 2u * kDepth + 2);
  EXPECT_EQ(all.substr(kDepth - 2, 6), "[[[]]]");
  EXPECT_EQ(Release(top), 1);
  EXPECT_EQ(jksd7::LiveCount(0), 0);
}

}  // namespace
}  // namespace jksd7test
