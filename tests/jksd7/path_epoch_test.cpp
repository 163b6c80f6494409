// The reshape epoch: every change that may make a resolved path name another node moves it; the
// appends that leave every member in its place, and everything that changes no member, do not, and
// after them every path names what it named before.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

// Zero is only the starting value; the call must answer 1, and a failure is recorded against the
// running test without stopping it.
std::uint64_t Epoch() {
  std::uint64_t epoch = 0;
  EXPECT_EQ(Call(jk::OP_PATH_EPOCH, &epoch), 1);
  return epoch;
}

// Members are addressed with items first and children after them, so in parent a is X=0, b X=1, c
// X=2 and d X=3. The ids repeat on purpose: "5" names a and "5,X=1" names c, so a change of order
// shows up in id paths as well as in positions.
class PathEpoch : public LibraryTest {
 protected:
  // parent (id 1), a list: items a (id 5), b (id 6); children c (id 5), d (id 7).
  // list (id 2), a list with the item x (int 3, id 5) and no children.
  // leaf (id 3): empty, no members.
  void SetUp() override {
    LibraryTest::SetUp();
    parent = MakeList(1);
    // The temporary gives its own reference back at the end of the statement; from then on the
    // member lives by the parent's reference alone.
    for (std::int32_t id : {5, 6}) ASSERT_EQ(InsertItem(parent.get(), MakeEmpty(id).get()), 1);
    for (std::int32_t id : {5, 7}) ASSERT_EQ(InsertChild(parent.get(), MakeEmpty(id).get()), 1);
    list = MakeList(2);
    ASSERT_EQ(InsertItem(list.get(), MakeInt(3, 4, 5).get()), 1);
    leaf = MakeEmpty(3);
  }
  void TearDown() override {
    // The handles would otherwise be held until the fixture is destroyed, which is after the base
    // class has torn down.
    parent.Reset();
    list.Reset();
    leaf.Reset();
    LibraryTest::TearDown();
  }

 public:  // for the changes of the table below
  // What every path below the three nodes names now.
  std::vector<NodeHandle> Answers() const {
    // X=4 is one past parent's last member, so a member added at the end is seen too. For leaf all
    // of these name nothing and give 0.
    static const char* const kPaths[] = {"5", "5,X=1", "6", "7", "X=0", "X=1", "X=2", "X=3", "X=4"};
    std::vector<NodeHandle> found;
    for (const Owned* from : {&parent, &list, &leaf}) {
      for (const char* path : kPaths) found.push_back(Resolve(from->get(), path).get());
    }
    return found;
  }

  // The handle comes back without a reference, so it is good only while the tree still holds the
  // node; 0 if the path names nothing.
  NodeHandle Member(const Owned& of, const char* path) const { return Resolve(of.get(), path).get(); }

  Owned parent, list, leaf;
};

// The new item has id 5 like members already there, so its place matters to id paths: put first in
// list, it takes "5" away from x.
std::int32_t Insert(std::uint32_t op, NodeHandle into, std::int32_t mode, std::int32_t index) {
  Owned item = MakeEmpty(5);
  jk::PositionRecord r = Position(into, mode, index, item.get());
  return Call(op, &r);
}

// A run of two new items after the last one.
std::int32_t AppendRun(NodeHandle into) {
  // Appended to list, these become X=1 and X=2: "5" still names x, while "5,X=1" and "6", which
  // named nothing, now name nodes.
  Owned a = MakeEmpty(5), b = MakeEmpty(6);
  NodeHandle items[] = {a.get(), b.get()};
  jk::ItemsRecord r{};
  r.list = into;
  r.count = 2;
  r.items = items;
  return Call(jk::OP_ITEMS_APPEND, &r);
}

// The index runs over items and then children, so index 2 in parent removes the child c.
std::int32_t Remove(NodeHandle from, std::int32_t mode, std::int32_t index) {
  jk::PositionRecord r = Position(from, mode, index);
  return Call(jk::OP_ITEM_REMOVE, &r);
}

// The id is written along with the content, so a caller that wants it unchanged must pass the
// node's present id.
std::int32_t Assign(NodeHandle h, std::int32_t id, std::int32_t type, std::int64_t value = 0) {
  const bool scalar = type != jk::NT_EMPTY && type != jk::NT_LIST;
  jk::NodeRecord r = Record(type, scalar ? 4 : 0, scalar ? 1 : 0, scalar ? &value : nullptr, id);
  r.handle = h;
  return Call(jk::OP_NODE_ASSIGN, &r);
}

struct Change {
  const char* what;
  // Must give 1 for success; a change made of several calls folds their results into one.
  std::function<std::int32_t(PathEpoch&)> make;  // the call's result
  bool counts;
};

TEST_F(PathEpoch, MovesWithEveryChangeThatCanRenameAPathAndNoOther) {
  using F = PathEpoch;
  // Places decide most cases: an item appended to parent lands at X=2 and pushes c to X=3, but in
  // list, which has no children, it moves nothing.
  const Change changes[] = {
      {"id of an item", [](F& f) { return SetId(f.Member(f.parent, "6"), 8); }, true},
      {"id of a child", [](F& f) { return SetId(f.Member(f.parent, "7"), 9); }, true},
      {"the same id again", [](F& f) { return SetId(f.Member(f.parent, "6"), 6); }, false},
      {"assign with another id", [](F& f) { return Assign(f.Member(f.parent, "7"), 8, jk::NT_EMPTY); }, true},
      {"assign over a list's items", [](F& f) { return Assign(f.list.get(), 2, jk::NT_LIST); }, true},
      {"assign of a new type, same id",
       [](F& f) { return Assign(f.Member(f.parent, "7"), 7, jk::NT_INT, 4); }, false},
      {"assign of a number over a number",
       [](F& f) { return Assign(f.Member(f.list, "X=0"), 5, jk::NT_INT, 9); }, false},
      {"assign of a list without items", [](F& f) { return Assign(f.leaf.get(), 3, jk::NT_LIST); }, false},
      {"remove the first item", [](F& f) { return Remove(f.parent.get(), jk::POS_INDEX, 0); }, true},
      {"remove a child", [](F& f) { return Remove(f.parent.get(), jk::POS_INDEX, 2); }, true},
      {"remove the last member", [](F& f) { return Remove(f.parent.get(), jk::POS_LAST, 0); }, true},
      {"insert an item first",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.list.get(), jk::POS_INDEX, 0); }, true},
      {"insert an item among items before children",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.parent.get(), jk::POS_INDEX, 1); }, true},
      {"append an item to a node with children",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.parent.get(), jk::POS_APPEND, 0); }, true},
      {"item at an index past the end of a node with children",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.parent.get(), jk::POS_INDEX, 9); }, true},
      {"insert a child first",
       [](F& f) { return Insert(jk::OP_CHILD_INSERT, f.parent.get(), jk::POS_INDEX, 0); }, true},
      {"insert a child before the last",
       [](F& f) { return Insert(jk::OP_CHILD_INSERT, f.parent.get(), jk::POS_INDEX, 1); }, true},
      {"a run of items appended to a node with children", [](F& f) { return AppendRun(f.parent.get()); },
       true},
      {"a run of items appended to a list without children", [](F& f) { return AppendRun(f.list.get()); },
       false},
      {"append an item to a list without children",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.list.get(), jk::POS_APPEND, 0); }, false},
      {"item at the index of the end, no children",
       [](F& f) { return Insert(jk::OP_ITEM_INSERT, f.list.get(), jk::POS_INDEX, 1); }, false},
      {"append a child", [](F& f) { return Insert(jk::OP_CHILD_INSERT, f.parent.get(), jk::POS_APPEND, 0); },
       false},
      {"child at an index past the end",
       [](F& f) { return Insert(jk::OP_CHILD_INSERT, f.parent.get(), jk::POS_INDEX, 7); }, false},
      {"first child of a leaf",
       [](F& f) { return Insert(jk::OP_CHILD_INSERT, f.leaf.get(), jk::POS_INDEX, 0); }, false},
      {"first item of a list with no members",
       [](F& f) {
         // leaf takes items only once it is a list. That assignment drops no members, so the two
         // calls together must still leave the epoch alone.
         return Assign(f.leaf.get(), 3, jk::NT_LIST) == 1
                    ? Insert(jk::OP_ITEM_INSERT, f.leaf.get(), jk::POS_INDEX, 0)
                    : 0;
       },
       false},
      {"create and release", [](F&) { return MakeInt(1).get() != 0 ? 1 : 0; }, false},
      {"reads, gets and references",
       [](F& f) {
         const bool read = !ReadText(f.list.get()).empty() && Info(f.parent.get()).id == 1;
         const bool got = static_cast<bool>(GetItem(f.parent.get(), 1));
         const bool counted = AddRef(f.leaf.get()) == 1 && Release(f.leaf.get()) == 1;
         return read && got && counted ? 1 : 0;
       },
       false},
      {"freeing a list that shared a member",
       [](F& f) {
         // second is freed as the lambda returns, before the epoch is read again; b stays alive
         // through parent.
         Owned second = MakeList();
         return InsertItem(second.get(), f.Member(f.parent, "X=1")) == 1 ? 1 : 0;
       },
       false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // Each change starts from a newly built tree, and the last one built is left for the
    // framework's own TearDown.
    TearDown();
    SetUp();
    const std::vector<NodeHandle> before = Answers();
    // Read after the paths are resolved, so that those resolves fall outside the span being
    // compared.
    const std::uint64_t epoch = Epoch();
    ASSERT_EQ(c.make(*this), 1) << GetLastError().text;
    // Only growth is asked for, not by how much, and the paths are not compared.
    if (c.counts) {
      EXPECT_GT(Epoch(), epoch);
      continue;
    }
    EXPECT_EQ(Epoch(), epoch);
    // A path may now name a node where it named none; one that named a node names it still.
    const std::vector<NodeHandle> after = Answers();
    // Nine paths per node, in the order parent, list, leaf: path 14 is the list's "X=1".
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] != 0) {
        EXPECT_EQ(after[i], before[i]) << "path " << i;
      }
    }
  }
}

TEST_F(PathEpoch, RefusedChangesDoNotCount) {
  const std::uint64_t epoch = Epoch();
  // A cycle, a position out of range, a stale handle, an item insert into no list.
  EXPECT_EQ(InsertChild(Member(parent, "5"), parent.get()), 0);
  // leaf has no members, so even index 0 is out of range.
  EXPECT_EQ(Remove(leaf.get(), jk::POS_INDEX, 0), 0);
  EXPECT_EQ(SetId(0x7FFFFFFF00000001ull, 9), 0);
  EXPECT_EQ(Insert(jk::OP_ITEM_INSERT, leaf.get(), jk::POS_INDEX, 0), 0);
  // One reading covers all four refusals.
  EXPECT_EQ(Epoch(), epoch);
}

TEST_F(PathEpoch, NeedsARecord) {
  EXPECT_EQ(Call(jk::OP_PATH_EPOCH, nullptr), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

}  // namespace
}  // namespace jksd7test
