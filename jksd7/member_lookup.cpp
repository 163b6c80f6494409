#include "jksd7/member_lookup.h"

#include <memory>
#include <new>

namespace jksd7 {
namespace {

constexpr std::size_t kMaxIndexedMembers = 0xFFFFFFFEu;  // positions are 32-bit

IdIndex* IndexOf(Node& n) {
  return n.members ? n.members->index.get() : nullptr;
}

// With every member's shard held. False when memory ran out: the members are then read instead.
bool BuildIndex(NodeTable& table, NodeIndex container) {
  Node& c = table.At(container);
  const std::size_t count = MemberCount(c);
  if (count > kMaxIndexedMembers) return false;
  try {
    auto index = std::make_unique<IdIndex>();
    index->Build(static_cast<std::uint32_t>(count),
                 [&](std::uint32_t p) { return table.At(MemberAt(c, p)).id; });
    // Watchers first: one left over from a failed build is harmless, an index without them is not.
    for (std::size_t p = 0; p < count; ++p) AddWatcher(table.At(MemberAt(c, p)), container);
    c.members->index = std::move(index);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Moves the positions of `node` in one watcher's index; false when the watcher does not list it.
bool MoveInIndex(NodeTable& table, NodeIndex watcher, NodeIndex node, std::int32_t from, std::int32_t to) {
  Node& w = table.At(watcher);
  if (!w.live) return false;
  IdIndex* index = IndexOf(w);
  if (!index) return false;
  bool listed = false;
  try {
    // Each position of `from` is looked at once: a moved one leaves the i-th place to the next.
    const std::uint32_t count = index->CountOf(from);
    for (std::uint32_t seen = 0, i = 0; seen < count && i < index->CountOf(from); ++seen) {
      const std::uint32_t position = index->PositionOf(from, i);
      if (position >= MemberCount(w) || MemberAt(w, position) != node) {
        ++i;
        continue;
      }
      index->ChangeId(from, to, position);
      listed = true;
    }
  } catch (const std::bad_alloc&) {
    DropIndex(w);
    return false;
  }
  return listed;
}

}  // namespace

ShardMask MemberShards(const NodeTable& table, const Node& n) {
  ShardMask mask = 0;
  for (NodeIndex m : Items(n)) mask |= table.ShardBitOf(m);
  for (NodeIndex m : Children(n)) mask |= table.ShardBitOf(m);
  return mask;
}

Pick PickMember(NodeTable& table, ShardLocks& locks, NodeIndex container, bool hasId, std::int32_t id,
                std::uint32_t k, NodeIndex* out) {
  Node& c = table.At(container);
  const std::size_t count = MemberCount(c);
  if (!hasId) {
    if (k >= count) return Pick::kNone;
    *out = MemberAt(c, k);
    return Pick::kFound;
  }
  if (count == 0) return Pick::kNone;
  IdIndex* index = IndexOf(c);
  if (!index) {
    const ShardMask members = MemberShards(table, c);
    if (count >= kIndexThreshold) {
      // Making the index changes the container and its members: their shards exclusive.
      if (!locks.HoldsExclusive(table.ShardBitOf(container)) || !locks.Take(members)) return Pick::kRetry;
      if (BuildIndex(table, container)) index = IndexOf(c);
    } else if (!locks.TakeShared(members)) {
      return Pick::kRetry;
    }
  }
  if (index) {
    std::uint32_t position;
    if (!index->Find(id, k, &position)) return Pick::kNone;
    *out = MemberAt(c, position);
    return Pick::kFound;
  }
  for (std::size_t p = 0; p < count; ++p) {
    const NodeIndex m = MemberAt(c, p);
    if (table.At(m).id == id && k-- == 0) {
      *out = m;
      return Pick::kFound;
    }
  }
  return Pick::kNone;
}

void NoteInserted(NodeTable& table, NodeIndex container, std::size_t position, NodeIndex member) {
  Node& c = table.At(container);
  IdIndex* index = IndexOf(c);
  if (!index) return;
  if (MemberCount(c) > kMaxIndexedMembers) {
    DropIndex(c);
    return;
  }
  Node& m = table.At(member);
  try {
    index->Insert(m.id, static_cast<std::uint32_t>(position));
    AddWatcher(m, container);
  } catch (const std::bad_alloc&) {
    DropIndex(c);
  }
}

void NoteErased(NodeTable& table, NodeIndex container, std::size_t position, NodeIndex member) {
  if (IdIndex* index = IndexOf(table.At(container)))
    index->Erase(table.At(member).id, static_cast<std::uint32_t>(position));
}

ShardMask WatcherShards(const NodeTable& table, const Node& n) {
  ShardMask mask = 0;
  ForEachWatcher(n, [&](NodeIndex w) { mask |= table.ShardBitOf(w); });
  return mask;
}

void NoteIdChange(NodeTable& table, NodeIndex node, std::int32_t from, std::int32_t to) {
  if (from == to) return;
  Node& n = table.At(node);
  // Watchers that do not list the node (their index went, or the node left them) are dropped.
  if (n.members) {
    std::vector<NodeIndex>& more = n.members->watchers;
    for (std::size_t i = more.size(); i-- > 0;) {
      if (!MoveInIndex(table, more[i], node, from, to))
        more.erase(more.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (n.watcher != kNoIndex && !MoveInIndex(table, n.watcher, node, from, to)) RemoveWatcher(n, n.watcher);
}

void DropIndex(Node& container) {
  if (container.members) container.members->index.reset();
}

}  // namespace jksd7
