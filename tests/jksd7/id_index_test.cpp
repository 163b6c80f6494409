// The id index on its own: after every change the member trees it follows verify, and it answers
// exactly what a scan of the members' ids in member order answers, for every id and every k, equal
// ids included. Members are items and
// children, in two sequences the index follows, as a node's are; a member may be held twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jksd7/id_index.h"
#include "jksd7/members_sequence.h"
#include "tests/jksd7/verified.h"
#include "tests/jksd7/xorshift.h"

namespace {

using jksd7::IdIndex;
using jksd7::IndexedName;
using jksd7::MemberSeq;
using jksd7::NodeIndex;
using jksd7test::Verified;

// A name block as the index sees it: a pointer it only hands back. Each name a node takes is a block
// of its own.
const jksd7::NamedValue* NewBlock() {
  static std::uintptr_t made = 0;
  return reinterpret_cast<const jksd7::NamedValue*>(++made * 16);
}

// The members in member order (items, then children): each a node, its id and its name's hash and
// block.
struct Member {
  NodeIndex node;
  std::int32_t id;
  std::uint64_t name = 0;
  const jksd7::NamedValue* block = nullptr;
};

// Two sequences, their index, and the plain array they must agree with.
struct Container {
  MemberSeq items, children;
  IdIndex index{items, children};
  std::vector<Member> model;
  std::size_t itemCount = 0;

  explicit Container(const std::vector<std::int32_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      items.PushBack(static_cast<NodeIndex>(i), 0);
      model.push_back({static_cast<NodeIndex>(i), ids[i]});
    }
    itemCount = ids.size();
    items.Track(&index);
    children.Track(&index);
    index.Build(items, children, [&](NodeIndex n) { return IdOf(n); });
    index.BuildNames([&](NodeIndex n) { return NameOf(n); });
  }
  std::int32_t IdOf(NodeIndex node) const {
    for (const Member& m : model)
      if (m.node == node) return m.id;
    return -1;
  }
  IndexedName NameOf(NodeIndex node) const {
    for (const Member& m : model)
      if (m.node == node) return {m.name, m.block};
    return {};
  }
  void Insert(std::size_t position, NodeIndex node, std::int32_t id, std::uint64_t name = 0) {
    const bool inChildren = position > itemCount || (position == itemCount && node % 2);
    const std::uint32_t cell = index.NewCell(node, inChildren);
    if (inChildren) {
      children.Insert(position - itemCount, node, cell);
    } else {
      items.Insert(position, node, cell);
      ++itemCount;
    }
    // A node held twice has one name block.
    const IndexedName held = NameOf(node);
    const jksd7::NamedValue* block = held.block && held.hash == name ? held.block : NewBlock();
    index.Add(cell, id, {name, block});
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), {node, id, name, block});
  }
  void Erase(std::size_t position) {
    MemberSeq& seq = position < itemCount ? items : children;
    const std::size_t local = position < itemCount ? position : position - itemCount;
    index.Remove(seq.CellAt(local));
    EXPECT_TRUE(seq.Erase(local)) << "position " << position;
    if (position < itemCount) --itemCount;
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
  }
  void ChangeId(NodeIndex node, std::int32_t to) {
    const std::int32_t from = IdOf(node);
    if (from == to) return;  // the library tells no change that keeps the id
    bool held = false;
    for (Member& m : model) {
      if (m.node != node) continue;
      m.id = to;
      held = true;
    }
    EXPECT_EQ(index.ChangeId(node, from, to), held) << "node " << node;
  }
  // A rename makes a new name block, also when the hash stays (the library tells every rename).
  void ChangeName(NodeIndex node, std::uint64_t to) {
    const std::uint64_t from = NameOf(node).hash;
    const jksd7::NamedValue* block = NewBlock();
    bool held = false;
    for (Member& m : model) {
      if (m.node != node) continue;
      m.name = to;
      m.block = block;
      held = true;
    }
    EXPECT_EQ(index.ChangeName(node, from, {to, block}), held) << "node " << node;
  }
  // The structures of both member trees, then what the index keeps of them.
  const char* Verify() const {
    if (const char* broken = items.Verify()) return broken;
    if (const char* broken = children.Verify()) return broken;
    return index.Verify();
  }
  // Verify, and every cell carries its member's id and name.
  const char* VerifyKeys() const {
    if (const char* broken = Verify()) return broken;
    std::unordered_map<NodeIndex, const Member*> keys;
    for (const Member& m : model) keys[m.node] = &m;
    return index.VerifyKeys([&](NodeIndex n) { return keys.at(n)->id; },
                            [&](NodeIndex n) {
                              return IndexedName{keys.at(n)->name, keys.at(n)->block};
                            });
  }
};

void ExpectAgrees(const Container& c, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(Verified(c.VerifyKeys()));
  ASSERT_EQ(c.items.size() + c.children.size(), c.model.size());
  std::set<std::int32_t> ids{-12345};  // and an id nobody has
  for (const Member& m : c.model) ids.insert(m.id);
  for (std::int32_t id : ids) {
    std::uint32_t k = 0;
    for (std::size_t p = 0; p < c.model.size(); ++p) {
      if (c.model[p].id != id) continue;
      NodeIndex found = jksd7::kNoIndex;
      ASSERT_TRUE(c.index.Find(id, k, &found)) << "id " << id << " k " << k;
      EXPECT_EQ(found, c.model[p].node) << "id " << id << " k " << k;
      ++k;
    }
    NodeIndex none;
    EXPECT_FALSE(c.index.Find(id, k, &none)) << "id " << id << " has only " << k;
    EXPECT_EQ(c.index.CountOf(id), k) << "id " << id;
  }
  std::set<std::uint64_t> names{0xFEEDull};  // and a hash nobody has
  for (const Member& m : c.model) names.insert(m.name);
  for (std::uint64_t name : names) {
    std::vector<std::pair<NodeIndex, const jksd7::NamedValue*>> scanned, found;
    for (const Member& m : c.model)
      if (m.name == name) scanned.emplace_back(m.node, m.block);
    c.index.FindNamed(name, [&](NodeIndex n, const jksd7::NamedValue* block) {
      found.emplace_back(n, block);
      return true;
    });
    EXPECT_EQ(found, scanned) << "name " << name;
    EXPECT_EQ(c.index.CountOfHash(name), scanned.size()) << "name " << name;
  }
  // A walk in member order, as a script's For Each and a get of each name make it: the first member
  // of each name, whether the cell after the last one handed out is that member or not.
  for (const Member& m : c.model) {
    const Member* first = nullptr;
    for (const Member& o : c.model) {
      if (o.name == m.name) {
        first = &o;
        break;
      }
    }
    std::pair<NodeIndex, const jksd7::NamedValue*> found{jksd7::kNoIndex, nullptr};
    c.index.FindNamed(m.name, [&](NodeIndex n, const jksd7::NamedValue* block) {
      found = {n, block};
      return false;
    });
    EXPECT_EQ(found.first, first->node) << "name " << m.name;
    EXPECT_EQ(found.second, first->block) << "name " << m.name;
  }
}

struct Op {
  enum Kind { kInsert, kErase, kChange, kRename } kind;
  std::uint32_t position;  // where to insert or erase; the node whose id changes
  std::int32_t id;         // the id inserted or changed to
};

NodeIndex gNextNode = 1000;

void Apply(Container& c, const Op& op) {
  switch (op.kind) {
    case Op::kInsert:
      c.Insert(op.position, gNextNode++, op.id);
      break;
    case Op::kErase:
      c.Erase(op.position);
      break;
    case Op::kChange:
      c.ChangeId(c.model[op.position].node, op.id);
      break;
    case Op::kRename:
      c.ChangeName(c.model[op.position].node, static_cast<std::uint32_t>(op.id));
      break;
  }
}

struct Scenario {
  const char* name;
  std::vector<std::int32_t> start;
  std::vector<Op> ops;
};

const Scenario kScenarios[] = {
    {"appends", {}, {{Op::kInsert, 0, 1}, {Op::kInsert, 1, 2}, {Op::kInsert, 2, 1}, {Op::kInsert, 3, 3}}},
    {"inserts at the front move everyone", {1, 2, 3, 4}, {{Op::kInsert, 0, 9}, {Op::kInsert, 0, 2}}},
    {"inserts in the middle among equal ids",
     {5, 5, 5, 5},
     {{Op::kInsert, 2, 5}, {Op::kInsert, 1, 6}, {Op::kInsert, 3, 5}}},
    {"an insert before an id's first position", {1, 7, 7}, {{Op::kInsert, 1, 7}, {Op::kInsert, 0, 7}}},
    {"removing the last", {1, 2, 1, 2}, {{Op::kErase, 3, 0}, {Op::kErase, 2, 0}}},
    {"removing the first moves everyone down", {1, 2, 1, 2, 3}, {{Op::kErase, 0, 0}, {Op::kErase, 0, 0}}},
    {"removing the first of equal ids", {4, 4, 4}, {{Op::kErase, 0, 0}, {Op::kErase, 1, 0}}},
    {"removing every member, then using the ids again",
     {1, 2, 3},
     {{Op::kErase, 1, 0}, {Op::kErase, 0, 0}, {Op::kErase, 0, 0}, {Op::kInsert, 0, 2}, {Op::kInsert, 0, 2}}},
    {"an id changes to one that comes before", {1, 2, 3, 1}, {{Op::kChange, 2, 1}, {Op::kChange, 0, 3}}},
    {"an id changes among equal ids and back",
     {8, 8, 8, 8},
     {{Op::kChange, 1, 9}, {Op::kChange, 3, 9}, {Op::kChange, 1, 8}}},
    {"names change among equal ids and back",
     {8, 8, 8, 8},
     {{Op::kRename, 1, 9},
      {Op::kRename, 3, 9},
      {Op::kRename, 0, 9},
      {Op::kRename, 1, 0},
      {Op::kChange, 2, 9}}},
    {"a renamed member leaves, another takes its name",
     {1, 2, 3},
     {{Op::kRename, 1, 5},
      {Op::kErase, 1, 0},
      {Op::kRename, 0, 5},
      {Op::kInsert, 0, 5},
      {Op::kRename, 0, 5}}},
    {"negative and extreme ids",
     {-1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u), 0},
     {{Op::kChange, 3, -1}, {Op::kInsert, 1, 0x7FFFFFFF}}},
};

TEST(IdIndex, AgreesWithAScanAfterEveryChange) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    Container c(s.start);
    ASSERT_TRUE(Verified(c.Verify())) << "built";
    ExpectAgrees(c, "built");
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
      Apply(c, s.ops[i]);
      ASSERT_TRUE(Verified(c.Verify())) << "after change " << i;
      ExpectAgrees(c, "after change " + std::to_string(i));
    }
  }
}

// The index's own Verify finds the faults of a caller that changes members behind its back: a
// member put in without a cell, a member replaced by another node keeping its cell, and the members
// copied to a tree of new leaves (the old one kept in `spare`, so that no cell names freed memory).
TEST(IdIndex, VerifyFindsMembersChangedBehindItsBack) {
  const struct Case {
    const char* broken;
    void (*change)(Container& c, MemberSeq& spare);
  } cases[] = {
      {"a member without a cell", [](Container& c, MemberSeq&) { c.items.PushBack(77, 0); }},
      {"a cell names another node than its member",
       [](Container& c, MemberSeq&) {
         const std::uint32_t cell = c.items.CellAt(2);
         ASSERT_TRUE(c.items.Erase(2));
         c.items.Insert(2, 77, cell);
       }},
      {"a cell's leaf does not hold its member",
       [](Container& c, MemberSeq& spare) {
         spare.Track(nullptr);  // a tree, which keeps each member's cell
         for (std::size_t i = 0; i < c.items.size(); ++i) spare.PushBack(c.items[i], c.items.CellAt(i));
         spare.swap(c.items);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.broken);
    Container c({1, 2, 2, 3, 4, 5});
    MemberSeq spare;
    ASSERT_TRUE(Verified(c.Verify()));
    k.change(c, spare);
    ASSERT_TRUE(Verified(c.items.Verify())) << "the trees themselves stay sound";
    const char* broken = c.index.Verify();
    ASSERT_NE(broken, nullptr);
    EXPECT_STREQ(broken, k.broken);
  }
}

// Long random runs: few ids (many equal ones, whose lists grow long), then many ids (the table
// grows, and ids whose last member left are dropped when it does); members held twice; names (as
// many as ids) changed too.
TEST(IdIndex, AgreesWithAScanThroughRandomChanges) {
  struct Run {
    const char* name;
    std::uint32_t ids;
    int steps;
  } runs[] = {{"few ids", 4, 3000}, {"many ids", 5000, 6000}, {"wide, few ids", 3, 30000}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    jksd7test::Xorshift rng{0x2545F4914F6CDD1Dull};
    auto next = [&](std::uint32_t below) { return rng.Below(below); };
    Container c({});
    for (int step = 0; step < run.steps; ++step) {
      const std::uint32_t n = static_cast<std::uint32_t>(c.model.size());
      const std::int32_t id = static_cast<std::int32_t>(next(run.ids));
      const std::uint32_t choice = next(11);
      if (n == 0 || choice < 5) {
        // Mostly appends, as clients fill nodes; sometimes anywhere; sometimes a member again.
        const std::uint32_t at = choice < 3 ? n : next(n + 1);
        if (n != 0 && choice == 4) {
          const Member again = c.model[next(n)];
          c.Insert(at, again.node, again.id, again.name);
        } else {
          Apply(c, {Op::kInsert, at, id});
        }
      } else if (choice < 8) {
        Apply(c, {Op::kErase, choice == 5 ? n - 1 : next(n), 0});
      } else if (choice < 10) {
        Apply(c, {Op::kChange, next(n), id});
      } else {
        Apply(c, {Op::kRename, next(n), static_cast<std::int32_t>(next(run.ids))});
      }
      ASSERT_TRUE(Verified(c.Verify())) << "step " << step;
      if (step % 97 == 0 || (run.ids < 10 && n < 1000)) ExpectAgrees(c, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
    ExpectAgrees(c, "at the end");
  }
}

}  // namespace
