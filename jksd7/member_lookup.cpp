#include "jksd7/member_lookup.h"

#include <memory>
#include <new>

#include "jksd7/node_name.h"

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
  Members& m = *c.members;
  try {
    auto index = std::make_unique<IdIndex>(m.items, m.children);
    m.items.Track(index.get());
    m.children.Track(index.get());
    index->Build(m.items, m.children, [&](NodeIndex member) { return table.At(member).id; });
    // Watchers first: one left over from a failed build is harmless, an index without them is not.
    for (const MemberSeq* seq : {&m.items, &m.children})
      for (NodeIndex member : *seq) AddWatcher(table.At(member), container);
    m.index = std::move(index);
    return true;
  } catch (const std::bad_alloc&) {
    m.items.Untrack();
    m.children.Untrack();
    return false;
  }
}

// Moves the cells of `node` in one watcher's index (move(index) does); false when the watcher does
// not list it.
template <typename Move>
bool MoveInIndex(NodeTable& table, NodeIndex watcher, Move move) {
  Node& w = table.At(watcher);
  if (!IsLive(w)) return false;
  IdIndex* index = IndexOf(w);
  if (!index) return false;
  try {
    return move(*index);
  } catch (const std::bad_alloc&) {
    DropIndex(w);
    return false;
  }
}

// Every watcher's index moves the node's cells (move(index)); the watchers that do not list the
// node (their index went, or the node left them) are dropped.
template <typename Move>
void MoveInWatchers(NodeTable& table, NodeIndex node, Move move) {
  Node& n = table.At(node);
  if (n.members) {
    std::vector<NodeIndex>& more = n.members->watchers;
    for (std::size_t i = more.size(); i-- > 0;) {
      if (!MoveInIndex(table, more[i], move)) more.erase(more.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (n.watcher != kNoIndex && !MoveInIndex(table, n.watcher, move)) RemoveWatcher(n, n.watcher);
}

// The container's index into *index: the one it has, or one made now when it is wide enough; null
// when the members are to be read instead. False when the locks that making it takes cannot be had.
bool IndexFor(NodeTable& table, ShardLocks& locks, NodeIndex container, IdIndex** index) {
  Node& c = table.At(container);
  *index = IndexOf(c);
  if (*index || MemberCount(c) < kIndexThreshold) return true;
  // Making the index changes the container and its members: their shards exclusive.
  if (!locks.HoldsExclusive(table.ShardBitOf(container)) || !locks.Take(MemberShards(table, c))) return false;
  if (BuildIndex(table, container)) *index = IndexOf(c);
  return true;
}

Pick PickByName(NodeTable& table, ShardLocks& locks, NodeIndex container, std::u16string_view name,
                std::uint32_t k, NodeIndex* out) {
  Node& c = table.At(container);
  if (!HasMembers(c)) return Pick::kNone;
  IdIndex* index;
  if (!IndexFor(table, locks, container, &index)) return Pick::kRetry;
  if (index && !index->HasNames()) {
    // The first lookup by name lists the members' names: the container and its members exclusive.
    if (!locks.HoldsExclusive(table.ShardBitOf(container)) || !locks.Take(MemberShards(table, c)))
      return Pick::kRetry;
    try {
      index->BuildNames([&](NodeIndex member) { return IndexedNameOf(table.At(member)); });
    } catch (const std::bad_alloc&) {
      DropIndex(c);  // made again, names and all, by a later lookup
      index = nullptr;
    }
  }
  if (index) {
    // The members of the name's hash, in member order. Each one's real name is read from the block
    // the index keeps, which a rename changes only with this container's shard held exclusively (a
    // renamed node's watchers), so it stands while this one holds it; the member that is picked is
    // then read under its own shard.
    Pick pick = Pick::kNone;
    index->FindNamed(NameHash(name), [&](NodeIndex m, const NamedValue* block) {
      if (NameOfBlock(block) != name || k-- != 0) return true;
      if (!locks.TakeSharedOf(m)) {
        pick = Pick::kRetry;
        return false;
      }
      *out = m;
      pick = Pick::kFound;
      return false;
    });
    return pick;
  }
  if (!locks.TakeShared(MemberShards(table, c))) return Pick::kRetry;
  for (const MemberSeq* seq : {&c.members->items, &c.members->children}) {
    for (NodeIndex m : *seq) {
      if (NameOf(table.At(m)) == name && k-- == 0) {
        *out = m;
        return Pick::kFound;
      }
    }
  }
  return Pick::kNone;
}

}  // namespace

ShardMask MemberShards(const NodeTable& table, const Node& n) {
  ShardMask mask = 0;
  for (NodeIndex m : Items(n)) mask |= table.ShardBitOf(m);
  for (NodeIndex m : Children(n)) mask |= table.ShardBitOf(m);
  return mask;
}

Pick PickMember(NodeTable& table, ShardLocks& locks, NodeIndex container, const MemberKey& key,
                std::uint32_t k, NodeIndex* out) {
  Node& c = table.At(container);
  const std::size_t count = MemberCount(c);
  if (key.kind == MemberKey::Kind::kName) return PickByName(table, locks, container, key.name, k, out);
  const std::int32_t id = key.id;
  if (key.kind == MemberKey::Kind::kAny) {
    if (k >= count) return Pick::kNone;
    *out = MemberAt(c, k);
    return Pick::kFound;
  }
  if (count == 0) return Pick::kNone;
  IdIndex* index;
  if (!IndexFor(table, locks, container, &index)) return Pick::kRetry;
  if (!index && !locks.TakeShared(MemberShards(table, c))) return Pick::kRetry;
  if (index) return index->Find(id, k, out) ? Pick::kFound : Pick::kNone;
  for (const MemberSeq* seq : {&c.members->items, &c.members->children}) {
    for (NodeIndex m : *seq) {
      if (table.At(m).id == id && k-- == 0) {
        *out = m;
        return Pick::kFound;
      }
    }
  }
  return Pick::kNone;
}

std::uint32_t CellFor(Node& container, NodeIndex member, bool inChildren) {
  IdIndex* index = IndexOf(container);
  if (!index) return 0;
  if (MemberCount(container) >= kMaxIndexedMembers) {
    DropIndex(container);
    return 0;
  }
  try {
    return index->NewCell(member, inChildren);
  } catch (const std::bad_alloc&) {
    DropIndex(container);
    return 0;
  }
}

void ForgetCell(Node& container, std::uint32_t cell) {
  if (IdIndex* index = IndexOf(container)) index->FreeCell(cell);
}

void NoteInserted(NodeTable& table, NodeIndex container, std::uint32_t cell, NodeIndex member) {
  Node& c = table.At(container);
  IdIndex* index = IndexOf(c);
  if (!index) return;
  Node& m = table.At(member);
  try {
    index->Add(cell, m.id, index->HasNames() ? IndexedNameOf(m) : IndexedName{});
    AddWatcher(m, container);
  } catch (const std::bad_alloc&) {
    DropIndex(c);
  }
}

void NoteErased(Node& container, std::uint32_t cell) {
  if (IdIndex* index = IndexOf(container)) index->Remove(cell);
}

ShardMask WatcherShards(const NodeTable& table, const Node& n) {
  ShardMask mask = 0;
  ForEachWatcher(n, [&](NodeIndex w) { mask |= table.ShardBitOf(w); });
  return mask;
}

void NoteIdChange(NodeTable& table, NodeIndex node, std::int32_t from, std::int32_t to) {
  if (from == to) return;
  MoveInWatchers(table, node, [&](IdIndex& index) { return index.ChangeId(node, from, to); });
}

void NoteNameChange(NodeTable& table, NodeIndex node, std::uint64_t from, const Node& renamed) {
  // Told even when the hash stays: the indexes keep the name's block, which is another.
  const IndexedName to = IndexedNameOf(renamed);
  MoveInWatchers(table, node, [&](IdIndex& index) { return index.ChangeName(node, from, to); });
}

void DropIndex(Node& container) {
  if (!container.members) return;
  // The sequences stay trees; the cells their members still carry are given anew by the next build.
  container.members->items.Untrack();
  container.members->children.Untrack();
  container.members->index.reset();
}

}  // namespace jksd7
