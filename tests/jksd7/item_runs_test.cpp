// Runs of items: getting a list's items with what each is, appending many at once (all or none),
// and giving many references back, each as the one-item operations would.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class ItemRuns : public LibraryTest {};

struct ItemRun {
  std::int32_t result;
  std::int32_t done;
  std::vector<NodeHandle> handles;  // the handles written (get)
  std::vector<jk::ItemFacts> facts;
};

ItemRun GetItems(NodeHandle list, std::int32_t first, std::int32_t count, bool withFacts = true) {
  ItemRun run;
  run.handles.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0);
  run.facts.assign(run.handles.size(), jk::ItemFacts{});
  jk::ItemsRecord r{};
  r.list = list;
  r.first = first;
  r.count = count;
  r.items = run.handles.data();
  r.facts = withFacts ? run.facts.data() : nullptr;
  r.done = -7;
  run.result = Call(jk::OP_ITEMS_GET, &r);
  run.done = r.done;
  run.handles.resize(static_cast<std::size_t>(r.done > 0 ? r.done : 0));
  run.facts.resize(run.handles.size());
  return run;
}

std::int32_t Append(NodeHandle list, std::vector<NodeHandle> items, std::int32_t* done = nullptr) {
  jk::ItemsRecord r{};
  r.list = list;
  r.count = static_cast<std::int32_t>(items.size());
  r.items = items.data();
  r.done = -7;
  const std::int32_t result = Call(jk::OP_ITEMS_APPEND, &r);
  if (done) *done = r.done;
  return result;
}

std::int32_t Replace(NodeHandle node, std::int32_t id, std::vector<NodeHandle> items,
                     std::int32_t* done = nullptr) {
  jk::ItemsRecord r{};
  r.list = node;
  r.first = id;
  r.count = static_cast<std::int32_t>(items.size());
  r.items = items.data();
  r.done = -7;
  const std::int32_t result = Call(jk::OP_ITEMS_REPLACE, &r);
  if (done) *done = r.done;
  return result;
}

std::int32_t ReleaseAll(std::vector<NodeHandle> handles, std::int32_t* done = nullptr) {
  jk::ItemsRecord r{};
  r.count = static_cast<std::int32_t>(handles.size());
  r.items = handles.data();
  r.done = -7;
  const std::int32_t result = Call(jk::OP_NODES_RELEASE, &r);
  if (done) *done = r.done;
  return result;
}

// The ids of a node's members, items then children.
std::vector<std::int32_t> MemberIds(NodeHandle h) {
  std::vector<std::int32_t> ids;
  for (int i = 0;; ++i) {
    Owned m = Resolve(h, ("X=" + std::to_string(i)).c_str());
    if (!m) break;
    ids.push_back(Info(m.get()).id);
  }
  return ids;
}

// A list whose items have the ids 1 to n and whose one child has id 100.
Owned ListOfIds(int n) {
  Owned list = MakeList();
  for (int id = 1; id <= n; ++id) EXPECT_EQ(InsertItem(list.get(), MakeEmpty(id).get()), 1);
  EXPECT_EQ(InsertChild(list.get(), MakeEmpty(100).get()), 1);
  return list;
}

TEST_F(ItemRuns, GetTakesItemsFromFirstOnWithAReferenceEach) {
  Owned list = ListOfIds(5);
  const struct {
    std::int32_t first, count;
    std::vector<std::int32_t> ids;
  } cases[] = {
      {0, 5, {1, 2, 3, 4, 5}},
      {0, 16, {1, 2, 3, 4, 5}},
      {3, 16, {4, 5}},
      {1, 2, {2, 3}},
      {5, 4, {}},
      {2, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.first << " count " << c.count);
    ItemRun run = GetItems(list.get(), c.first, c.count);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.done, static_cast<std::int32_t>(c.ids.size()));
    std::vector<std::int32_t> ids;
    for (NodeHandle h : run.handles) ids.push_back(Info(h).id);
    EXPECT_EQ(ids, c.ids);  // the child is no item
    EXPECT_EQ(ReleaseAll(run.handles), 1);
  }
  // The references the run handed out keep the items alive when the list lets go.
  ItemRun kept = GetItems(list.get(), 3, 2);
  list.Reset();
  EXPECT_EQ(Info(kept.handles[0]).id, 4);
  std::int32_t done = 0;
  EXPECT_EQ(ReleaseAll(kept.handles, &done), 1);
  EXPECT_EQ(done, 2);
}

TEST_F(ItemRuns, RefusedRunsWriteNothing) {
  Owned list = ListOfIds(2);
  Owned scalar = MakeInt(1);
  NodeHandle untouched = 0xABCD;
  const struct {
    const char* what;
    NodeHandle list;
    std::int32_t first, count;
    NodeHandle* items;
    std::int32_t code;
    const char* text;
  } cases[] = {
      {"first before the start", list.get(), -1, 1, &untouched, jk::JK_ERANGE,
       "jksd7: position out of range"},
      {"first past the end", list.get(), 3, 1, &untouched, jk::JK_ERANGE, "jksd7: position out of range"},
      {"negative count", list.get(), 0, -1, &untouched, jk::JK_EINVAL, "jksd7: negative count of handles"},
      {"no buffer", list.get(), 0, 1, nullptr, jk::JK_EINVAL, "jksd7: null buffer"},
      {"not a list", scalar.get(), 0, 1, &untouched, jk::JK_EINVAL, "jksd7: the node is not a list"},
      {"no list", 0, 0, 1, &untouched, jk::JK_EINVAL, "jksd7: null node handle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    jk::ItemsRecord r{};
    r.list = c.list;
    r.first = c.first;
    r.count = c.count;
    r.items = c.items;
    r.done = -7;
    EXPECT_EQ(Call(jk::OP_ITEMS_GET, &r), 0);
    EXPECT_EQ(r.done, -7);
    EXPECT_EQ(untouched, NodeHandle{0xABCD});
    const LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
  }
  EXPECT_EQ(Call(jk::OP_ITEMS_GET, nullptr), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null record");
}

// The facts of each item are what OP_NODE_INFO tells, with the stored value when it takes at most
// 8 bytes.
TEST_F(ItemRuns, FactsTellWhatEachItemIs) {
  const std::int16_t shorts[] = {7, -8};
  const std::int32_t ints[] = {1, 2, 3};
  const std::uint8_t bytes[] = {9, 8};
  const struct {
    const char* what;
    Owned node;
    std::vector<std::uint8_t> value;  // empty: none told
    bool told;
  } cases[] = {
      {"int 1", MakeInt(-5, 1, 11), {0xFB}, true},
      {"int 8", MakeInt(-2, 8), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"uint 2", MakeUInt(0x1234, 2), {0x34, 0x12}, true},
      {"real 4", MakeReal4(1.5f), {0x00, 0x00, 0xC0, 0x3F}, true},
      {"real 8", MakeReal(2.0), {0, 0, 0, 0, 0, 0, 0, 0x40}, true},
      {"wide text of 4", MakeWide(u"abcd"), {'a', 0, 'b', 0, 'c', 0, 'd', 0}, true},
      {"wide text of 5", MakeWide(u"abcde"), {}, false},
      {"narrow text", MakeText("hi"), {'h', 'i', 0}, true},
      {"bytes", Create(jk::NT_BYTES, 2, 1, bytes), {9, 8}, true},
      {"short array", Create(jk::NT_INT_ARRAY, 2, 2, shorts), {7, 0, 0xF8, 0xFF}, true},
      {"long array", Create(jk::NT_INT_ARRAY, 4, 3, ints), {}, false},
      {"empty text", MakeWide(u""), {}, true},
      {"empty node", MakeEmpty(), {}, false},
      {"list", MakeList(), {}, false},
  };
  Owned list = MakeList();
  for (const auto& c : cases) ASSERT_EQ(InsertItem(list.get(), c.node.get()), 1) << c.what;
  ASSERT_EQ(InsertChild(cases[0].node.get(), MakeEmpty().get()), 1);
  ASSERT_EQ(InsertItem(cases[13].node.get(), MakeEmpty().get()), 1);

  const std::int32_t n = static_cast<std::int32_t>(std::size(cases));
  ItemRun run = GetItems(list.get(), 0, n);
  ASSERT_EQ(run.done, n);
  for (std::int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    const jk::NodeRecord info = Info(cases[i].node.get());
    const jk::ItemFacts& f = run.facts[static_cast<std::size_t>(i)];
    EXPECT_EQ(run.handles[static_cast<std::size_t>(i)], cases[i].node.get());
    EXPECT_EQ(f.id, info.id);
    EXPECT_EQ(f.type, info.type);
    EXPECT_EQ(f.size, info.size);
    EXPECT_EQ(f.count, info.count);
    EXPECT_EQ(f.children, info.children);
    if (!cases[i].told) {
      EXPECT_EQ(f.valueBytes, -1);
      continue;
    }
    ASSERT_EQ(f.valueBytes, static_cast<std::int32_t>(cases[i].value.size()));
    const std::vector<std::uint8_t> value(f.value, f.value + f.valueBytes);
    EXPECT_EQ(value, cases[i].value);
  }
  EXPECT_EQ(run.facts[0].children, 1);
  EXPECT_EQ(run.facts[13].count, 1);
  // Without a facts buffer the handles alone come.
  ItemRun bare = GetItems(list.get(), 0, 2, false);
  EXPECT_EQ(bare.handles, (std::vector<NodeHandle>{cases[0].node.get(), cases[1].node.get()}));
  EXPECT_EQ(ReleaseAll(bare.handles), 1);
  EXPECT_EQ(ReleaseAll(run.handles), 1);
}

TEST_F(ItemRuns, AppendGoesAfterTheLastItemBeforeTheChildren) {
  Owned list = ListOfIds(2);
  Owned a = MakeEmpty(7), b = MakeEmpty(8);
  std::int32_t done = 0;
  ASSERT_EQ(Append(list.get(), {a.get(), b.get(), a.get()}, &done), 1);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(MemberIds(list.get()), (std::vector<std::int32_t>{1, 2, 7, 8, 7, 100}));
  // The list holds references of its own: the items outlive the caller's.
  a.Reset();
  b.Reset();
  EXPECT_EQ(MemberIds(list.get()), (std::vector<std::int32_t>{1, 2, 7, 8, 7, 100}));
  ASSERT_EQ(Append(list.get(), {}, &done), 1);
  EXPECT_EQ(done, 0);
}

TEST_F(ItemRuns, AppendIsAllOrNone) {
  Owned outer = MakeList();
  Owned list = ListOfIds(1);
  ASSERT_EQ(InsertItem(outer.get(), list.get()), 1);
  Owned scalar = MakeInt(1);
  Owned good = MakeEmpty(5);
  Owned stale = MakeEmpty();
  const NodeHandle staleHandle = stale.get();
  stale.Reset();
  const struct {
    const char* what;
    NodeHandle list;
    std::vector<NodeHandle> items;
    std::int32_t code;
    const char* text;
  } cases[] = {
      {"a stale item",
       list.get(),
       {good.get(), staleHandle},
       jk::JK_EINVAL,
       "jksd7: invalid or stale item handle"},
      {"a null item", list.get(), {good.get(), 0}, jk::JK_EINVAL, "jksd7: null item handle"},
      {"the list itself",
       list.get(),
       {good.get(), list.get()},
       jk::JK_ELOOP,
       "jksd7: the insert would make a node its own descendant"},
      {"the list's container",
       list.get(),
       {good.get(), outer.get()},
       jk::JK_ELOOP,
       "jksd7: the insert would make a node its own descendant"},
      {"not a list", scalar.get(), {good.get()}, jk::JK_EINVAL, "jksd7: the node is not a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::int32_t done = -1;
    EXPECT_EQ(Append(c.list, c.items, &done), 0);
    EXPECT_EQ(done, -7);  // a refused append writes nothing
    const LastError e = GetLastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(MemberIds(list.get()), (std::vector<std::int32_t>{1, 100}));
    // A replace refuses the same nodes (any node takes one: a scalar becomes a list) and changes
    // nothing, the id included.
    if (c.code == jk::JK_EINVAL && c.list == scalar.get()) continue;
    const std::uint64_t epoch = [] {
      std::uint64_t e = 0;
      Call(jk::OP_PATH_EPOCH, &e);
      return e;
    }();
    done = -1;
    EXPECT_EQ(Replace(c.list, 9, c.items, &done), 0);
    EXPECT_EQ(done, -7);
    const LastError r = GetLastError();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(MemberIds(list.get()), (std::vector<std::int32_t>{1, 100}));
    EXPECT_EQ(Info(list.get()).id, 0);
    std::uint64_t after = 0;
    Call(jk::OP_PATH_EPOCH, &after);
    EXPECT_EQ(after, epoch);
  }
  for (std::uint32_t op : {jk::OP_ITEMS_APPEND, jk::OP_ITEMS_REPLACE}) {
    jk::ItemsRecord negative{};
    negative.list = list.get();
    negative.count = -1;
    EXPECT_EQ(Call(op, &negative), 0);
    EXPECT_EQ(GetLastError().text, "jksd7: negative count of handles");
  }
  // A refused append took no reference: the caller's is the only one left.
  const NodeHandle goodHandle = good.release();
  EXPECT_EQ(Release(goodHandle), 1);
  EXPECT_EQ(Release(goodHandle), 0);
}

// A replace makes any node a list of exactly the run, with the new id, in one step: the old value
// and items go (freed when nothing else holds them), the children stay after the new items, and a
// wide list's id index finds the new items.
TEST_F(ItemRuns, ReplacePutsTheRunInPlaceOfTheValue) {
  struct Start {
    const char* what;
    Owned (*make)();
    std::vector<std::int32_t> children;  // the ids of the children it keeps
    std::int32_t oldNodes;               // nodes that go with the old value
    bool reshapes;                       // whether a path may name another node afterwards
  };
  const Start starts[] = {
      {"a list with items and a child", [] { return ListOfIds(2); }, {100}, 2, true},
      {"a wide list whose index was made",
       [] {
         Owned list = MakeList();
         for (int id = 0; id < 40; ++id) EXPECT_EQ(InsertItem(list.get(), MakeEmpty(id % 3).get()), 1);
         EXPECT_TRUE(Resolve(list.get(), "2,X=5"));
         return list;
       },
       {},
       40,
       true},
      {"text with a child",
       [] {
         Owned text = MakeText("some text longer than eight bytes", 4);
         EXPECT_EQ(InsertChild(text.get(), MakeEmpty(100).get()), 1);
         return text;
       },
       {100},
       0,
       true},
      // The same id, no items before and no children after: only appends, as it were.
      {"an empty node", [] { return MakeEmpty(9); }, {}, 0, false},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    Owned node = start.make();
    Owned a = MakeEmpty(7), b = MakeInt(3, 8, 8);
    const std::int32_t live = jksd7::LiveCount(0);
    std::uint64_t epoch = 0, after = 0;
    Call(jk::OP_PATH_EPOCH, &epoch);
    std::int32_t done = 0;
    ASSERT_EQ(Replace(node.get(), 9, {a.get(), b.get(), a.get()}, &done), 1) << GetLastError().text;
    Call(jk::OP_PATH_EPOCH, &after);
    EXPECT_EQ(done, 3);
    const jk::NodeRecord info = Info(node.get());
    EXPECT_EQ(info.type, jk::NT_LIST);
    EXPECT_EQ(info.id, 9);
    EXPECT_EQ(info.count, 3);
    std::vector<std::int32_t> ids{7, 8, 7};
    ids.insert(ids.end(), start.children.begin(), start.children.end());
    EXPECT_EQ(MemberIds(node.get()), ids);
    EXPECT_EQ(jksd7::LiveCount(0), live - start.oldNodes);
    EXPECT_EQ(after > epoch, start.reshapes);
    EXPECT_EQ(Resolve(node.get(), "7,X=1").get(), a.get());
    // The node holds references of its own.
    a.Reset();
    b.Reset();
    EXPECT_EQ(ReadText(node.get()), "[, 3, ]");
    // Replaced again by nothing, keeping the id: the items go, no list is left in part.
    ASSERT_EQ(Replace(node.get(), 9, {}, &done), 1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Info(node.get()).count, 0);
    EXPECT_EQ(jksd7::LiveCount(0), live - start.oldNodes - 2);
  }
}

// Appends keep a wide list's id index right, as inserts one by one do.
TEST_F(ItemRuns, AppendedItemsAreFoundById) {
  Owned list = MakeList();
  for (int round = 0; round < 4; ++round) {
    std::vector<Owned> owned;
    std::vector<NodeHandle> handles;
    for (int k = 0; k < 16; ++k) {
      owned.push_back(MakeEmpty(round * 16 + k));
      handles.push_back(owned.back().get());
    }
    ASSERT_EQ(Append(list.get(), handles), 1);
    // Looked up after each round, so the index exists while the next run goes in.
    for (int id = 0; id < (round + 1) * 16; id += 5) {
      Owned found = Resolve(list.get(), std::to_string(id).c_str());
      ASSERT_TRUE(found) << id;
      EXPECT_EQ(Info(found.get()).id, id);
    }
  }
  Owned again = MakeEmpty(3);
  ASSERT_EQ(Append(list.get(), {again.get()}), 1);
  Owned second = Resolve(list.get(), "3,X=1");
  ASSERT_TRUE(second);
  EXPECT_EQ(second.get(), again.get());
}

TEST_F(ItemRuns, ReleaseGivesBackEveryOneItCan) {
  Owned list = MakeList();
  Owned held = MakeEmpty(1);
  ASSERT_EQ(InsertItem(list.get(), held.get()), 1);
  const NodeHandle onlyListHolds = held.release();
  EXPECT_EQ(Release(onlyListHolds), 1);  // now the list's reference is its only one
  const NodeHandle a = MakeEmpty().release(), b = MakeEmpty().release();
  Owned stale = MakeEmpty();
  const NodeHandle staleHandle = stale.get();
  stale.Reset();
  std::int32_t done = -1;
  EXPECT_EQ(ReleaseAll({a, staleHandle, onlyListHolds, b}, &done), 0);
  EXPECT_EQ(done, 2);
  // The first refusal's error, though a later one was refused too.
  EXPECT_EQ(GetLastError().text, "jksd7: invalid or stale node handle");
  EXPECT_EQ(Info(onlyListHolds).id, 1);
  EXPECT_EQ(ReleaseAll({}, &done), 1);
  EXPECT_EQ(done, 0);
  jk::ItemsRecord noBuffer{};
  noBuffer.count = 2;
  EXPECT_EQ(Call(jk::OP_NODES_RELEASE, &noBuffer), 0);
  EXPECT_EQ(GetLastError().text, "jksd7: null buffer");
}

}  // namespace
}  // namespace jksd7test
