// The shard locks one operation holds, and the way every operation runs: it takes the shards of
// the nodes it touches in ascending order as it comes to them; when it would need a shard below one
// it holds, it gives up (kRetry) before it has changed anything, and runs once more holding every
// shard. Nothing then waits in a cycle, and threads on trees of their own take only their own locks.
#pragma once

#include <bit>
#include <cstdint>

#include "jksd7/node_table.h"

namespace jksd7 {

// An operation's answer that asks to be run again with every shard held.
inline constexpr std::int32_t kRetry = -1;

class ShardLocks {
 public:
  explicit ShardLocks(NodeTable& table) : table_(table) {}
  ~ShardLocks() {
    for (ShardMask m = held_; m; m &= m - 1)
      table_.MutexOf(static_cast<unsigned>(std::countr_zero(m))).unlock();
  }
  ShardLocks(const ShardLocks&) = delete;
  ShardLocks& operator=(const ShardLocks&) = delete;

  // Takes the shards of `mask` not held yet. False when one of them lies below a shard held: the
  // operation must then answer kRetry without having changed anything.
  [[nodiscard]] bool Take(ShardMask mask) {
    const ShardMask need = mask & ~held_;
    if (!need) return true;
    if (held_ && std::countr_zero(need) < 63 - std::countl_zero(held_)) return false;
    for (ShardMask m = need; m; m &= m - 1) table_.MutexOf(static_cast<unsigned>(std::countr_zero(m))).lock();
    held_ |= need;
    return true;
  }
  // The shard of one node.
  [[nodiscard]] bool TakeOf(NodeIndex index) { return Take(table_.ShardBitOf(index)); }

  void TakeAll() { (void)Take(~ShardMask{0}); }

 private:
  NodeTable& table_;
  ShardMask held_ = 0;
};

// Runs op(ShardLocks&) with its own locks, and once more with every shard held if it answers
// kRetry. The locks are let go before this returns.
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

}  // namespace jksd7
