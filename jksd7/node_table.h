// The table of live nodes, in shards that threads work in without waiting for each other.
//
// Handles. A handle is (generation << 32) | (index + 1): the table index of the node's entry and the
// generation that entry had when the node was made. Freeing a node marks its entry dead; reusing the
// entry bumps its generation, so stale handles are refused; a handle whose upper half is 0 was never
// issued. Nothing is read through a handle before its entry is checked.
//
// Shards. The index space is cut into chunks of entries; each chunk belongs to one of 64 shards for
// good, and every thread makes its nodes in a shard of its own (its home shard, handed out in turn).
// So the trees of different threads live in different shards, and their operations take different
// locks and touch different memory.
//
// Locks (shard_locks.h). Every field of a node is read and written only with its shard's lock held.
// An operation takes the shards it needs in ascending order; one that finds it needs a shard below
// one it holds gives up before it has changed anything and runs again holding every shard, so no
// two operations ever wait for each other in a cycle. Freeing a chain of nodes holds one shard at a
// time. Below every shard lock comes the lock of the chunk directory, taken alone only to add a
// chunk, and the lock of the slot table (slots.cpp) is never taken with a shard lock held.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/protocol.h"
#include "jksd7/error_texts.h"
#include "jksd7/node.h"
#include "jksd7/shard_mutex.h"

namespace jksd7 {

inline constexpr unsigned kShards = 64;
using ShardMask = std::uint64_t;  // one bit a shard
inline constexpr ShardMask ShardBit(unsigned shard) {
  return ShardMask{1} << shard;
}

class NodeTable {
 public:
  static NodeTable& Instance() { return instance_; }
  // Gives back every chunk and leaf of the directory, with the nodes still in them: for the module's
  // unloading, once no thread can use the table.
  void ReleaseAll();

  // Where a handle's node would be, with no lock: its index and shard, or the error that refuses a
  // null handle or one whose index the table never had.
  const ErrorKind* Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard) const;
  // The same, with the entry itself (which the handle may not name: see Check).
  const ErrorKind* Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard, Node** entry);
  // With the shard of Locate's answer locked: whether the handle names the live node there.
  const ErrorKind* Check(jk::NodeHandle handle, NodeIndex index) const { return Check(handle, At(index)); }
  static const ErrorKind* Check(jk::NodeHandle handle, const Node& entry) {
    if (!entry.live || entry.generation != static_cast<std::uint32_t>(handle >> 32))
      return &err::kInvalidHandle;
    return nullptr;
  }

  // For indexes of entries that exist (every index a node or a member refers to).
  Node& At(NodeIndex index) { return ChunkOf(index)->nodes[index & kChunkMask]; }
  const Node& At(NodeIndex index) const { return ChunkOf(index)->nodes[index & kChunkMask]; }
  unsigned ShardOf(NodeIndex index) const { return ChunkOf(index)->shard; }
  ShardMask ShardBitOf(NodeIndex index) const { return ShardBit(ShardOf(index)); }
  jk::NodeHandle HandleOf(NodeIndex index) const;

  ShardMutex& MutexOf(unsigned shard) { return shards_[shard].mutex; }

  // The calling thread's home shard.
  static unsigned HomeShard();

  // With `shard` locked: a new empty node with one reference. Refuses past the table's size.
  // Throws std::bad_alloc.
  const ErrorKind* Allocate(unsigned shard, NodeIndex* index);

  // With the node's shard locked, shared or exclusive. Refused (never wrapped) at the counter's limit.
  const ErrorKind* AddRef(NodeIndex index);
  // With the node's shard locked exclusively: drops one reference and answers whether that was the
  // last. The node is then dead (no handle finds it) and waits for FreeDead, which the caller runs
  // after letting its locks go.
  bool DropRef(NodeIndex index);
  // With the node's shard locked shared: drops one of the callers' references (one more than its
  // containers hold) unless it is the last reference, which needs the lock exclusive.
  enum class SharedDrop { kDropped, kNoCallerReference, kLast };
  SharedDrop DropCallerRefShared(NodeIndex index);
  // Chains a dead node before `chain` (kNoIndex: none) for one FreeDead of them all.
  NodeIndex ChainDead(NodeIndex dead, NodeIndex chain) {
    At(dead).refs.store(chain, std::memory_order_relaxed);
    return dead;
  }

  // With no shard locked: frees a chain of dead nodes (one, or ChainDead's) and, in turn, the
  // members whose last reference they held, without recursion and without allocating.
  void FreeDead(NodeIndex chain);

  // Drops one reference with no shard locked: DropRef, then FreeDead when it was the last.
  void Release(NodeIndex index);

  std::int32_t LiveNodes() const;

  // Reshapes. Each shard counts the changes made in it that may make a path resolved before name
  // another node, or none: a node's id changed, a member removed, the items of a list assigned
  // away, a member inserted anywhere but at the end of the node's members (an item appended to a
  // node with children comes before them). Appending a child, or an item to a node without children,
  // changes no path's answer and is not counted. Counted by the change itself, while it holds
  // exclusively every shard whose nodes it changes (the node, its container's, the indexes it tells).
  void NoteReshape(unsigned shard) { shards_[shard].reshapes.fetch_add(1, std::memory_order_relaxed); }
  // The sum of the shards' counts (OP_PATH_EPOCH). The counts only grow, so two equal sums read by
  // one thread mean that no counted change was made in between: a node that a path named at the
  // first is what it names at the second.
  //
  // Why a move may trust that. A client reads the epoch (E1), resolves paths, later resolves more
  // from a node it found, then reads the epoch again (E2). Every resolution reads a node only with
  // the node's shard held, and a change counts itself while it holds that shard exclusively, so a
  // change C and a resolution R that read or wrote the same node are ordered by that shard's lock:
  // the unlock of the first (a release of the lock's writer word or reader counter) is read by the
  // lock of the second (an acquire). Then, for each counted change C:
  //   - if C's section came before any of the resolutions, C's increment happens before E2 (it is
  //     sequenced before C's unlock, which synchronises with that resolution's lock, which is
  //     sequenced before E2), so E2 counts it (coherence of one atomic);
  //   - if C's section came after one of them, E1 happens before C's increment, so E1 does not
  //     count it.
  // Equal sums of counters that only grow mean each shard's count was read equal both times, so no
  // counted change lies between a resolution and another that share a node: the resolutions saw one
  // tree, as far as any path's answer goes. Only the lock's release/acquire pairs are used, so the
  // counters themselves need no ordering (relaxed).
  std::uint64_t PathEpoch() const;

 private:
  static constexpr unsigned kChunkBits = 13;  // 8192 entries a chunk
  static constexpr NodeIndex kChunkMask = (NodeIndex{1} << kChunkBits) - 1;
  static constexpr unsigned kLeafBits = 10;  // 1024 chunks a leaf of the directory
  static constexpr unsigned kTopBits = 32 - kChunkBits - kLeafBits;

  struct Chunk {
    unsigned shard;
    Node nodes[NodeIndex{1} << kChunkBits];
  };
  struct Leaf {
    std::atomic<Chunk*> chunks[1u << kLeafBits];
  };

  struct alignas(64) Shard {
    ShardMutex mutex;
    NodeIndex freeHead = kNoIndex;  // entries to reuse, chained through Node::refs
    NodeIndex fresh = 0;            // the next never-used entry of the shard's newest chunk...
    NodeIndex freshEnd = 0;         // ...and the end of that chunk
    std::atomic<std::int64_t> live{0};
    // On a cache line of its own: written only by reshapes, it stays in every reader's cache while
    // the lock and the fields above change with every operation.
    alignas(64) std::atomic<std::uint64_t> reshapes{0};
  };

  constexpr NodeTable() = default;
  static NodeTable instance_;  // constant-initialised: no guard on any call

  const Chunk* ChunkOf(NodeIndex index) const;
  Chunk* ChunkOf(NodeIndex index);
  const Chunk* FindChunk(NodeIndex index) const;  // null for an index never handed out
  const ErrorKind* AddChunk(unsigned shard);      // takes directoryMutex_
  void Recycle(Shard& s, NodeIndex index);        // with the shard locked

  Shard shards_[kShards];
  std::atomic<Leaf*> top_[1u << kTopBits] = {};
  ShardMutex directoryMutex_;  // adding chunks and leaves
  std::uint32_t chunks_ = 0;   // chunks made, under directoryMutex_
};

}  // namespace jksd7
