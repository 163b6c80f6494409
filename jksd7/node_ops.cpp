#include "jksd7/node_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/protocol.h"
#include "jksd7/handle_run.h"
#include "jksd7/last_error.h"
#include "jksd7/member_lookup.h"
#include "jksd7/node_table.h"
#include "jksd7/node_value.h"
#include "jksd7/read_convert.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {
namespace {

std::int32_t Clamp32(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(n);
}

}  // namespace

jk::ItemFacts FactsOf(const Node& n) {
  jk::ItemFacts f{};
  f.id = n.id;
  f.type = n.type;
  f.size = ValueSize(n);
  f.count = n.type == jk::NT_LIST ? Clamp32(Items(n).size()) : ValueCount(n);
  f.children = Clamp32(Children(n).size());
  const std::size_t bytes = ValueByteCount(n);
  f.valueBytes = -1;
  if ((IsNumeric(n.type) || HasLength(n.type)) && bytes <= sizeof f.value) {
    std::uint64_t scalar;
    const std::uint8_t* stored = NumericBytes(n, &scalar);  // the stored bytes of any value
    if (bytes != 0) std::memcpy(f.value, stored, bytes);
    f.valueBytes = static_cast<std::int32_t>(bytes);
  }
  return f;
}

std::int32_t NodeCreate(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  NodeValue value;
  if (const ErrorKind* e = ReadNewValue(*r, &value)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  const unsigned home = NodeTable::HomeShard();
  std::lock_guard<ShardMutex> lock(table.MutexOf(home));
  NodeIndex index;
  if (const ErrorKind* e = table.Allocate(home, &index)) return Fail(*e);
  Node& n = table.At(index);
  n.id = r->id;
  value.SwapInto(n);  // the new node's empty value goes with `value`
  r->handle = table.HandleOf(index);
  return 1;
}

std::int32_t NodeAssign(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  NodeValue value;     // the new value, and then the old one, freed once the locks are gone
  MemberSeq oldItems;  // freed once the locks are gone
  NodeIndex dead = kNoIndex;
  // A number over a number of the same type and width, keeping the id, changes one word: under the
  // shared lock, beside readers. Anything else takes the lock exclusive.
  bool light = false;
  const std::int32_t quick =
      OnNode(r->handle, NodeLock::kShared, [&](NodeIndex, Node& n, ShardLocks&) -> std::int32_t {
        if (const ErrorKind* e = ReadNewValue(*r, &value)) return Fail(*e);
        if (n.id != r->id || !value.ReplacesScalarOf(n)) return 1;
        StoreScalar(n, value.ScalarWord());
        light = true;
        return 1;
      });
  if (quick != 1 || light) return quick;
  // `value` holds the checked value from here on; a node gone in between is refused below.
  const std::int32_t result = OnNode(r->handle, NodeLock::kExclusive,
                                     [&](NodeIndex index, Node& n, ShardLocks& locks) -> std::int32_t {
                                       const bool idChanges = n.id != r->id;
                                       ShardMask needed = 0;
                                       for (NodeIndex item : Items(n)) needed |= table.ShardBitOf(item);
                                       if (idChanges) needed |= WatcherShards(table, n);
                                       if (!locks.Take(needed)) return kRetry;
                                       if (idChanges) NoteIdChange(table, index, n.id, r->id);
                                       n.id = r->id;
                                       value.SwapInto(n);  // the old value goes with `value`
                                       // A new id, or items that leave, may change what paths through the
                                       // node name.
                                       if (idChanges || !Items(n).empty())
                                         table.NoteReshape(table.ShardOf(index));
                                       if (n.members && !n.members->items.empty()) {
                                         // The items leave: the index, which counts them first, goes with
                                         // them.
                                         DropIndex(n);
                                         oldItems.swap(n.members->items);
                                         for (NodeIndex item : oldItems) {
                                           --table.At(item).holders;
                                           // Never `index` itself: no node is its own item's descendant.
                                           if (table.DropRef(item)) dead = table.ChainDead(item, dead);
                                         }
                                       }
                                       return 1;
                                     });
  if (dead != kNoIndex) table.FreeDead(dead);
  return result;
}

std::int32_t NodeInfo(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  return OnNode(r->handle, NodeLock::kShared, [&](NodeIndex, const Node& n, ShardLocks&) -> std::int32_t {
    const jk::ItemFacts facts = FactsOf(n);
    r->id = facts.id;
    r->type = facts.type;
    r->size = facts.size;
    r->count = facts.count;
    r->children = facts.children;
    return 1;
  });
}

std::int32_t NodeRead(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const auto* r = static_cast<const jk::NodeRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  return OnNode(r->handle, NodeLock::kShared, [&](NodeIndex index, const Node& n, ShardLocks& locks) {
    return ReadNode(table, locks, index, n, *r);
  });
}

std::int32_t NodeSetId(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const auto* r = static_cast<const jk::IdRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  return OnNode(r->handle, NodeLock::kExclusive,
                [&](NodeIndex index, Node& n, ShardLocks& locks) -> std::int32_t {
                  if (n.id == r->id) return 1;
                  if (!locks.Take(WatcherShards(table, n))) return kRetry;
                  NoteIdChange(table, index, n.id, r->id);
                  n.id = r->id;
                  table.NoteReshape(table.ShardOf(index));
                  return 1;
                });
}

std::int32_t NodeAddRef(void* handle) {
  NodeTable& table = NodeTable::Instance();
  return OnNode(jk::HandleFromArgument(handle), NodeLock::kShared,
                [&](NodeIndex index, Node&, ShardLocks&) -> std::int32_t {
                  if (const ErrorKind* e = table.AddRef(index)) return Fail(*e);
                  return 1;
                });
}

namespace {

// Gives back one of the callers' references on h.
std::int32_t ReleaseHandle(jk::NodeHandle h) {
  NodeTable& table = NodeTable::Instance();
  // Under the shared lock when the reference is not the node's last, the usual case; the last one
  // frees the node, which takes the lock exclusive.
  bool last = false;
  std::int32_t result =
      OnNode(h, NodeLock::kShared, [&](NodeIndex index, const Node&, ShardLocks&) -> std::int32_t {
        switch (table.DropCallerRefShared(index)) {
          case NodeTable::SharedDrop::kDropped:
            return 1;
          case NodeTable::SharedDrop::kLast:
            last = true;
            return 1;
          case NodeTable::SharedDrop::kNoCallerReference:
            break;
        }
        // The references of lists and parents are theirs: a release beyond the callers' own would free
        // a node that a container still holds.
        return Fail(err::kNoCallerReference);
      });
  if (!last) return result;
  bool dead = false;
  NodeIndex released = kNoIndex;
  result = OnNode(h, NodeLock::kExclusive, [&](NodeIndex index, const Node& n, ShardLocks&) -> std::int32_t {
    if (n.refs.load(std::memory_order_relaxed) <= n.holders) return Fail(err::kNoCallerReference);
    released = index;
    dead = table.DropRef(index);
    return 1;
  });
  if (dead) table.FreeDead(released);
  return result;
}

}  // namespace

std::int32_t NodeRelease(void* handle) {
  return ReleaseHandle(jk::HandleFromArgument(handle));
}

std::int32_t NodesRelease(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::ItemsRecord*>(record);
  r->done = 0;
  if (const ErrorKind* e = CheckHandleRun(*r)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  // The usual reference of a run is no node's last (a list still holds its items): a stretch of
  // them is dropped under one taking of the shared locks. Every other one (a last reference, a
  // refusal) is given back on its own afterwards, in order, so its error is told as it would be.
  constexpr std::int32_t kStretch = 64;
  std::int32_t done = 0;
  std::optional<SavedLastError> firstRefusal;
  for (std::int32_t base = 0; base < r->count; base += kStretch) {
    const std::int32_t n = std::min(kStretch, r->count - base);
    const jk::NodeHandle* handles = r->items + base;
    NodeIndex index[kStretch];
    bool dropped[kStretch] = {};
    ShardMask shards = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      unsigned shard;
      if (table.Locate(handles[i], &index[i], &shard)) {
        index[i] = kNoIndex;
      } else {
        shards |= ShardBit(shard);
      }
    }
    WithShards([&](ShardLocks& locks) -> std::int32_t {
      if (!locks.TakeShared(shards)) return kRetry;
      for (std::int32_t i = 0; i < n; ++i) {
        if (dropped[i] || index[i] == kNoIndex || table.Check(handles[i], index[i])) continue;
        dropped[i] = table.DropCallerRefShared(index[i]) == NodeTable::SharedDrop::kDropped;
      }
      return 1;
    });
    for (std::int32_t i = 0; i < n; ++i) {
      if (dropped[i] || ReleaseHandle(handles[i]) == 1) {
        ++done;
      } else if (!firstRefusal) {
        firstRefusal.emplace();
      }
    }
  }
  r->done = done;
  if (!firstRefusal) return 1;
  firstRefusal->Restore();
  return 0;
}

}  // namespace jksd7
