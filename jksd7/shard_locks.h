// The shard locks one operation holds, and the way every operation runs: it takes the shards of
// the nodes it touches in ascending order as it comes to them, shared where it only reads (and
// counts references) and exclusive where it changes nodes; when it would need a shard below one it
// holds, or more than it holds of a shard, it gives up (kRetry) before it has changed anything, and
// runs once more holding every shard exclusively. Nothing then waits in a cycle, and threads on
// trees of their own take only their own locks.
#pragma once

#include <bit>
#include <cstdint>

#include "jksd7/last_error.h"
#include "jksd7/node_table.h"

namespace jksd7 {

// An operation's answer that asks to be run again with every shard held.
inline constexpr std::int32_t kRetry = -1;

class ShardLocks {
 public:
  explicit ShardLocks(NodeTable& table) : table_(table), readerSlot_(NodeTable::HomeShard()) {}
  ~ShardLocks() {
    for (ShardMask m = held_; m; m &= m - 1) {
      ShardMutex& mutex = table_.MutexOf(static_cast<unsigned>(std::countr_zero(m)));
      if (exclusive_ & (m & -m)) {
        mutex.unlock();
      } else {
        mutex.unlock_shared(readerSlot_);
      }
    }
  }
  ShardLocks(const ShardLocks&) = delete;
  ShardLocks& operator=(const ShardLocks&) = delete;

  // Takes the shards of `mask` not held yet, exclusively. False when one of them lies below a shard
  // held, or is held shared: the operation must then answer kRetry without having changed anything.
  [[nodiscard]] bool Take(ShardMask mask) { return Acquire(mask, true); }
  // The same, shared: enough to read nodes and to add or drop references that are not the last.
  [[nodiscard]] bool TakeShared(ShardMask mask) { return Acquire(mask, false); }
  // The shard of one node.
  [[nodiscard]] bool TakeOf(NodeIndex index) { return Take(table_.ShardBitOf(index)); }
  [[nodiscard]] bool TakeSharedOf(NodeIndex index) { return TakeShared(table_.ShardBitOf(index)); }

  void TakeAll() { (void)Take(~ShardMask{0}); }
  bool HoldsExclusive(ShardMask mask) const { return (exclusive_ & mask) == mask; }

 private:
  bool Acquire(ShardMask mask, bool exclusive) {
    if (exclusive && (held_ & mask & ~exclusive_)) return false;  // no lock is made exclusive
    const ShardMask need = mask & ~held_;
    if (!need) return true;
    if (held_ && std::countr_zero(need) < 63 - std::countl_zero(held_)) return false;
    for (ShardMask m = need; m; m &= m - 1) {
      ShardMutex& mutex = table_.MutexOf(static_cast<unsigned>(std::countr_zero(m)));
      if (exclusive) {
        mutex.lock();
      } else {
        mutex.lock_shared(readerSlot_);
      }
    }
    held_ |= need;
    if (exclusive) exclusive_ |= need;
    return true;
  }

  NodeTable& table_;
  const unsigned readerSlot_;  // which reader counter of a shard's lock this thread uses
  ShardMask held_ = 0;
  ShardMask exclusive_ = 0;
};

// Runs op(ShardLocks&) with its own locks, and once more with every shard held exclusively if it
// answers kRetry. The locks are let go before this returns.
template <typename Op>
std::int32_t WithShards(Op op) {
  NodeTable& table = NodeTable::Instance();
  {
    ShardLocks locks(table);
    const std::int32_t result = op(locks);
    if (result != kRetry) return result;
  }
  ShardLocks locks(table);
  locks.TakeAll();
  return op(locks);
}

enum class NodeLock { kShared, kExclusive };

// Runs op(node index, node, locks) on the node a handle names, with its shard locked as `lock` says
// and the handle checked, inside WithShards: a refused handle fails the call with its error.
template <typename Op>
std::int32_t OnNode(jk::NodeHandle handle, NodeLock lock, Op op) {
  NodeTable& table = NodeTable::Instance();
  NodeIndex index;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(handle, &index, &shard)) return Fail(*e);
  return WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!(lock == NodeLock::kShared ? locks.TakeShared(ShardBit(shard)) : locks.Take(ShardBit(shard))))
      return kRetry;
    if (const ErrorKind* e = table.Check(handle, index)) return Fail(*e);
    return op(index, table.At(index), locks);
  });
}

}  // namespace jksd7
