#include "jksd7/members.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/jk_assert.h"
#include "base/protocol.h"
#include "jksd7/handle_run.h"
#include "jksd7/last_error.h"
#include "jksd7/member_lookup.h"
#include "jksd7/node_ops.h"
#include "jksd7/node_table.h"
#include "jksd7/node_value.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {
namespace {

// Stamps of reachability searches; each search marks the nodes it went through with its own.
std::atomic<std::uint64_t> gSearchStamp{0};

// Whether `target` can be reached from `from` through items and children; kRetry when a node on
// the way lies in a shard that cannot be taken. Only nodes with members are gone through.
std::int32_t Reaches(NodeTable& table, ShardLocks& locks, NodeIndex from, NodeIndex target) {
  const std::uint64_t mark = gSearchStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  std::vector<NodeIndex> stack{from};
  table.At(from).members->mark = mark;
  while (!stack.empty()) {
    const Node& n = table.At(stack.back());
    stack.pop_back();
    for (const MemberSeq* members : {&Items(n), &Children(n)}) {
      for (NodeIndex m : *members) {
        if (m == target) return 1;
        if (!locks.TakeOf(m)) return kRetry;
        Node& member = table.At(m);
        if (!HasMembers(member) || member.members->mark == mark) continue;
        member.members->mark = mark;
        stack.push_back(m);
      }
    }
  }
  return 0;
}

std::int32_t Insert(void* record, bool asItem) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  NodeIndex parent, item;
  unsigned parentShard, itemShard;
  if (const ErrorKind* e = table.Locate(r->handle, &parent, &parentShard)) return Fail(*e);
  if (r->item == 0) return Fail(err::kNullItem);
  if (table.Locate(r->item, &item, &itemShard)) return Fail(err::kInvalidItem);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.Take(ShardBit(parentShard) | ShardBit(itemShard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->handle, parent)) return Fail(*e);
    if (table.Check(r->item, item)) return Fail(err::kInvalidItem);
    Node& p = table.At(parent);
    if (asItem && p.type != jk::NT_LIST) return Fail(err::kNotAList);
    const std::size_t size = asItem ? Items(p).size() : Children(p).size();
    std::size_t at;
    if (r->mode == jk::POS_INDEX) {
      if (r->index < 0) return Fail(err::kPositionRange);
      at = static_cast<std::size_t>(r->index) < size ? static_cast<std::size_t>(r->index) : size;
    } else if (r->mode == jk::POS_APPEND) {
      at = size;
    } else {
      return Fail(err::kBadMode);
    }
    // A cycle needs the parent to be reachable from the item. A node that no container holds is
    // nobody's descendant, and a node without members reaches only itself: both are quick answers.
    if (item == parent) return Fail(err::kCycle);
    if (p.holders != 0 && HasMembers(table.At(item))) {
      const std::int32_t reached = Reaches(table, locks, item, parent);
      if (reached == kRetry) return kRetry;
      if (reached) return Fail(err::kCycle);
    }
    if (const ErrorKind* e = table.AddRef(item)) return Fail(*e);
    std::uint32_t cell = 0;
    try {
      if (!p.members) p.members = new Members;
      cell = CellFor(p, item, !asItem);
      (asItem ? p.members->items : p.members->children).Insert(at, item, cell);
    } catch (...) {
      ForgetCell(p, cell);
      table.DropRef(item);  // never the last: the caller still holds the item
      throw;
    }
    ++table.At(item).holders;
    NoteInserted(table, parent, cell, item);
    // Only a member put after all the others leaves every member where a path found it.
    if (at < size || (asItem && !Children(p).empty())) table.NoteReshape(parentShard);
    return 1;
  });
}

}  // namespace

std::int32_t ItemInsert(void* record) {
  return Insert(record, true);
}
std::int32_t ChildInsert(void* record) {
  return Insert(record, false);
}

std::int32_t ItemGet(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  NodeIndex list;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(r->handle, &list, &shard)) return Fail(*e);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.TakeShared(ShardBit(shard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->handle, list)) return Fail(*e);
    const Node& l = table.At(list);
    if (l.type != jk::NT_LIST) return Fail(err::kNotAList);
    const MemberSeq& items = Items(l);
    std::size_t at;
    if (r->mode == jk::POS_INDEX) {
      if (r->index < 0 || static_cast<std::size_t>(r->index) >= items.size())
        return Fail(err::kPositionRange);
      at = static_cast<std::size_t>(r->index);
    } else if (r->mode == jk::POS_LAST) {
      if (items.empty()) return Fail(err::kPositionRange);
      at = items.size() - 1;
    } else {
      return Fail(err::kBadMode);
    }
    const NodeIndex item = items[at];
    if (!locks.TakeSharedOf(item)) return kRetry;
    if (const ErrorKind* e = table.AddRef(item)) return Fail(*e);
    r->item = table.HandleOf(item);
    return 1;
  });
}

std::int32_t ItemsGet(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::ItemsRecord*>(record);
  if (const ErrorKind* e = CheckHandleRun(*r)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  NodeIndex list;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(r->list, &list, &shard)) return Fail(*e);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.TakeShared(ShardBit(shard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->list, list)) return Fail(*e);
    const Node& l = table.At(list);
    if (l.type != jk::NT_LIST) return Fail(err::kNotAList);
    const MemberSeq& items = Items(l);
    if (r->first < 0 || static_cast<std::size_t>(r->first) > items.size()) return Fail(err::kPositionRange);
    const std::size_t first = static_cast<std::size_t>(r->first);
    const std::size_t length = std::min(static_cast<std::size_t>(r->count), items.size() - first);
    // Every lock first, so that a run made again has counted nothing the first time.
    auto at = items.From(first);
    for (std::size_t i = 0; i < length; ++i, ++at)
      if (!locks.TakeSharedOf(*at)) return kRetry;
    at = items.From(first);
    for (std::size_t i = 0; i < length; ++i, ++at) {
      if (const ErrorKind* e = table.AddRef(*at)) {
        // The list still holds each of them: none of these is a last reference.
        for (auto back = items.From(first); i-- > 0; ++back) table.DropCallerRefShared(*back);
        return Fail(*e);
      }
    }
    at = items.From(first);
    for (std::size_t i = 0; i < length; ++i, ++at) {
      r->items[i] = table.HandleOf(*at);
      if (r->facts) r->facts[i] = FactsOf(table.At(*at));
    }
    r->done = static_cast<std::int32_t>(length);
    return 1;
  });
}

namespace {

// Where the nodes of a run are, and their shards; the error that refuses a null or unknown handle.
const ErrorKind* LocateRun(const NodeTable& table, const jk::ItemsRecord& r, std::vector<NodeIndex>* run,
                           ShardMask* shards) {
  for (std::size_t i = 0; i < run->size(); ++i) {
    if (r.items[i] == 0) return &err::kNullItem;
    unsigned itemShard;
    if (table.Locate(r.items[i], &(*run)[i], &itemShard)) return &err::kInvalidItem;
    *shards |= ShardBit(itemShard);
  }
  return nullptr;
}

// With the container's and the run's shards held: 1 when every node of the run may become an item
// of the container, else the refusal (or kRetry). Putting one node of the run in adds no way to
// reach the container, so each is checked against the container as it is now.
std::int32_t CheckRun(NodeTable& table, ShardLocks& locks, const jk::ItemsRecord& r,
                      const std::vector<NodeIndex>& run, NodeIndex container) {
  const Node& c = table.At(container);
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (table.Check(r.items[i], run[i])) return Fail(err::kInvalidItem);
    if (run[i] == container) return Fail(err::kCycle);
    if (c.holders != 0 && HasMembers(table.At(run[i]))) {
      const std::int32_t reached = Reaches(table, locks, run[i], container);
      if (reached == kRetry) return kRetry;
      if (reached) return Fail(err::kCycle);
    }
  }
  return 1;
}

// A reference for the container on every node of the run, or on none.
const ErrorKind* AddRunRefs(NodeTable& table, const std::vector<NodeIndex>& run) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (const ErrorKind* e = table.AddRef(run[i])) {
      while (i-- > 0) table.DropRef(run[i]);  // never the last: the caller still holds each
      return e;
    }
  }
  return nullptr;
}

}  // namespace

std::int32_t ItemsAppend(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::ItemsRecord*>(record);
  if (const ErrorKind* e = CheckHandleRun(*r)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  NodeIndex parent;
  unsigned parentShard;
  if (const ErrorKind* e = table.Locate(r->list, &parent, &parentShard)) return Fail(*e);
  const std::size_t count = static_cast<std::size_t>(r->count);
  std::vector<NodeIndex> run(count);
  ShardMask shards = ShardBit(parentShard);
  if (const ErrorKind* e = LocateRun(table, *r, &run, &shards)) return Fail(*e);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.Take(shards)) return kRetry;
    if (const ErrorKind* e = table.Check(r->list, parent)) return Fail(*e);
    Node& p = table.At(parent);
    if (p.type != jk::NT_LIST) return Fail(err::kNotAList);
    // Every check before the first change.
    if (const std::int32_t checked = CheckRun(table, locks, *r, run, parent); checked != 1) return checked;
    // Each item's cell in the list's id index, when it has one (kept for NoteInserted below).
    const bool indexed = p.members && p.members->index;
    std::vector<std::uint32_t> cells(indexed ? count : 0);
    if (!p.members) p.members = new Members;
    MemberSeq& items = p.members->items;
    if (const ErrorKind* e = AddRunRefs(table, run)) return Fail(*e);
    std::size_t appended = 0;
    std::uint32_t cell = 0;
    try {
      for (; appended < count; ++appended) {
        cell = CellFor(p, run[appended], false);
        items.PushBack(run[appended], cell);
        if (indexed) cells[appended] = cell;
      }
    } catch (...) {
      // The list as it was: the appended items go again, and every reference taken.
      ForgetCell(p, cell);
      while (appended-- > 0) {
        ForgetCell(p, items.CellAt(items.size() - 1));
        [[maybe_unused]] const bool popped = items.PopBack();
        JK_ASSERT(popped);  // it was appended above
      }
      for (NodeIndex item : run) table.DropRef(item);
      throw;
    }
    // Items before children: appended items move the children's positions, which paths count.
    if (count != 0 && !Children(p).empty()) table.NoteReshape(parentShard);
    for (std::size_t i = 0; i < count; ++i) {
      ++table.At(run[i]).holders;
      NoteInserted(table, parent, indexed ? cells[i] : 0, run[i]);
    }
    r->done = r->count;
    return 1;
  });
}

std::int32_t ItemsReplace(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::ItemsRecord*>(record);
  if (const ErrorKind* e = CheckHandleRun(*r)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  NodeIndex node;
  unsigned nodeShard;
  if (const ErrorKind* e = table.Locate(r->list, &node, &nodeShard)) return Fail(*e);
  const std::size_t count = static_cast<std::size_t>(r->count);
  std::vector<NodeIndex> run(count);
  ShardMask shards = ShardBit(nodeShard);
  if (const ErrorKind* e = LocateRun(table, *r, &run, &shards)) return Fail(*e);
  NodeValue value;  // an empty list, and then the node's old value, freed once the locks are gone
  jk::NodeRecord emptyList{};
  emptyList.type = jk::NT_LIST;
  if (const ErrorKind* e = ReadNewValue(emptyList, &value)) return Fail(*e);
  MemberSeq outgoing;  // the node's old items, released once the locks are gone
  NodeIndex dead = kNoIndex;
  const std::int32_t result = WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.Take(shards)) return kRetry;
    if (const ErrorKind* e = table.Check(r->list, node)) return Fail(*e);
    Node& n = table.At(node);
    const bool idChanges = n.id != r->first;
    ShardMask needed = 0;
    for (NodeIndex item : Items(n)) needed |= table.ShardBitOf(item);
    if (idChanges) needed |= WatcherShards(table, n);
    if (!locks.Take(needed)) return kRetry;
    if (const std::int32_t checked = CheckRun(table, locks, *r, run, node); checked != 1) return checked;
    // Memory first, so nothing after the first change can throw.
    if (!n.members && count != 0) n.members = new Members;
    MemberSeq incoming;
    for (NodeIndex item : run) incoming.PushBack(item, 0);  // untracked: the index is dropped below
    if (const ErrorKind* e = AddRunRefs(table, run)) return Fail(*e);
    const bool itemsLeave = !Items(n).empty();
    if (idChanges) NoteIdChange(table, node, n.id, r->first);
    n.id = r->first;
    value.SwapInto(n);  // the old value goes with `value`
    // A new id, items that leave, or items put before children may change what paths name.
    if (idChanges || itemsLeave || (count != 0 && !Children(n).empty())) table.NoteReshape(nodeShard);
    if (n.members) {
      DropIndex(n);  // it counts the items first; a path that needs it makes it again
      outgoing.swap(n.members->items);
      n.members->items.swap(incoming);
    }
    for (NodeIndex item : run) ++table.At(item).holders;
    for (NodeIndex item : outgoing) {
      --table.At(item).holders;
      // Never `node` itself: no node is its own item's descendant.
      if (table.DropRef(item)) dead = table.ChainDead(item, dead);
    }
    r->done = r->count;
    return 1;
  });
  if (dead != kNoIndex) table.FreeDead(dead);
  return result;
}

std::int32_t ItemRemove(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  NodeIndex parent;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(r->handle, &parent, &shard)) return Fail(*e);
  NodeIndex dead = kNoIndex;
  const std::int32_t result = WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.Take(ShardBit(shard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->handle, parent)) return Fail(*e);
    Node& p = table.At(parent);
    const std::size_t total = MemberCount(p);
    std::size_t at;
    if (r->mode == jk::POS_INDEX) {
      if (r->index < 0 || static_cast<std::size_t>(r->index) >= total) return Fail(err::kPositionRange);
      at = static_cast<std::size_t>(r->index);
    } else if (r->mode == jk::POS_LAST) {
      if (total == 0) return Fail(err::kPositionRange);
      at = total - 1;
    } else {
      return Fail(err::kBadMode);
    }
    const NodeIndex member = MemberAt(p, at);
    if (!locks.TakeOf(member)) return kRetry;
    const std::size_t items = p.members->items.size();
    MemberSeq& members = at < items ? p.members->items : p.members->children;
    const std::size_t local = at < items ? at : at - items;
    NoteErased(p, members.CellAt(local));
    // `at` was checked against the count above: there is a member to remove.
    [[maybe_unused]] const bool removed =
        local + 1 == members.size() ? members.PopBack() : members.Erase(local);
    JK_ASSERT(removed);
    --table.At(member).holders;
    table.NoteReshape(shard);
    // Never the parent: it is not its own member's descendant.
    if (table.DropRef(member)) dead = member;
    return 1;
  });
  if (dead != kNoIndex) table.FreeDead(dead);
  return result;
}

}  // namespace jksd7
