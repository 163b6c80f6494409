// The table of live nodes, in shards that threads work in without waiting for each other.
//
// Handles. A handle is (generation << 32) | (index + 1): the table index of the node's entry and the
// generation that entry had when the node was made. Freeing a node marks its entry dead; reusing the
// entry bumps its generation, so stale handles are refused; a handle whose upper half is 0 was never
// issued. Nothing is read through a handle before its entry is checked.
//
// Shards. The index space is cut into chunks of entries; each chunk's range of indexes belongs to one
// of 64 shards for good, and every thread makes its nodes in a shard of its own (its home shard,
// handed out in turn). So the trees of different threads live in different shards, and their
// operations take different locks and touch different memory.
//
// Memory back. A chunk's entries are 5 runs of 64 KiB of system pages, and a chunk counts its
// entries in use (live, or dead and waiting to be freed). A shard makes entries from its current
// chunk; one whose last entry is freed while it is not current gives its memory to the depot of
// free chunks (page_depot.h), common to every shard, and keeps only its range of indexes, which its
// shard fills again with memory from the depot when it needs room. The current chunk, emptied,
// stays with its shard (a thread that makes and drops a node at a time never waits on the depot)
// until a trim. Every chunk's worth of nodes freed (in one free or many), and a free that leaves no
// node live in the process (the last control has let its tree go) while more than one chunk or the
// depots' reserves are held, ask for one, which runs once the frees have been quiet for half a second
// (trim_timer.h: a tree freed and made again at once reuses warm memory): every shard's empty current
// chunk goes to the depot, and the depot and the pool (pool.h) give all but their reserves back to
// the system.
// The chunk depot keeps 2 chunks for good; beyond them memory goes back once idle for the
// depot's idle time, or at the next trim.
//
// Handles stay safe when a chunk's memory is gone: the directory, not the chunk, says which shard a
// range belongs to, and while the memory is away its slot has none, so a handle into it is refused
// before any entry is read. When memory comes back to a range, its entries start above the highest
// generation the range ever issued, so no old handle matches a new node.
//
// Locks (shard_locks.h). Every field of a node is read and written only with its shard's lock held.
// An operation takes the shards it needs in ascending order; one that finds it needs a shard below
// one it holds gives up before it has changed anything and runs again holding every shard, so no
// two operations ever wait for each other in a cycle. Freeing a chain of nodes holds one shard at a
// time, and so does a trim, which takes each in turn with no other held. Below every shard lock come the lock
// of the chunk directory, taken only to add a chunk, and the depots' locks; the lock of the slot table
// (slots.cpp) is never taken with a shard lock held.
#pragma once

#include <atomic>
#include <cstddef>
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
  // Gives back the memory of every chunk (from the depot: those in use too) and every leaf of the
  // directory: for the module's unloading, once no thread can use the table, which is not used again.
  void ReleaseAll();

  // Where a handle's node would be, with no lock: its index and shard, or the error that refuses a
  // null handle or one whose index the table never had. Reads no entry.
  const ErrorKind* Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard) const;
  // With the shard of Locate's answer locked: whether the handle names the live node there. An
  // index whose chunk's memory is gone, or that its chunk never handed out, is refused unread.
  const ErrorKind* Check(jk::NodeHandle handle, NodeIndex index) const;

  // For indexes of live or dying nodes (every index a node or a member refers to), whose chunks
  // keep their memory.
  Node& At(NodeIndex index) { return ChunkOf(index)->nodes[index & kChunkMask]; }
  const Node& At(NodeIndex index) const { return ChunkOf(index)->nodes[index & kChunkMask]; }
  // For any index Locate accepted.
  unsigned ShardOf(NodeIndex index) const { return SlotOf(index).owner.load(std::memory_order_relaxed) - 1; }
  ShardMask ShardBitOf(NodeIndex index) const { return ShardBit(ShardOf(index)); }
  jk::NodeHandle HandleOf(NodeIndex index) const;

  ShardMutex& MutexOf(unsigned shard) { return shards_[shard].mutex; }

  // The calling thread's home shard.
  static unsigned HomeShard();

  // With `shard` locked: a new empty node with one reference. Refuses past the table's size, and when
  // no memory can be had for a chunk. Throws std::bad_alloc.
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
  // members whose last reference they held, without recursion and without allocating. Asks for a
  // trim when a chunk's worth of nodes has been freed since the last, or none is left live (above).
  void FreeDead(NodeIndex chain);

  // With no shard locked: every shard's empty current chunk goes to the depot, and the depots of
  // chunks and of the pool's spans give all beyond their reserves back to the system.
  void Trim();
  // The bytes of chunk memory in use by shards and held by the depot (for tests and benchmarks).
  std::size_t ChunkBytes() const;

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
  static constexpr std::uint32_t kNoChunk = 0xFFFFFFFFu;

  // Exactly 5 runs of 64 KiB: where a shard belongs is the directory's to say.
  struct Chunk {
    Node nodes[NodeIndex{1} << kChunkBits];
  };
  static_assert(sizeof(Chunk) == 5 * 64 * 1024, "a chunk is whole runs of pages");
  // A chunk's place in the directory: its memory, if it has any now, its shard, for good, and, under
  // that shard's lock, how its entries are used. On a cache line of its own: neighbouring chunks
  // belong to other shards, whose threads write theirs at every create and free.
  struct alignas(64) ChunkSlot {
    std::atomic<Chunk*> chunk{nullptr};  // null while its memory is in the depot
    std::atomic<unsigned> owner{0};      // shard + 1; 0 for a range never handed out
    std::uint32_t floor = 0;             // every generation the range issued so far is at most this
    std::uint32_t carved = 0;            // entries handed out at least once since the memory came
    std::uint32_t used = 0;              // entries live, or dead and not freed yet
    NodeIndex freeHead = kNoIndex;       // freed entries, chained through Node::refs
    std::uint32_t prev = kNoChunk;       // in its shard's list of chunks with room, or of bare ranges
    std::uint32_t next = kNoChunk;
    bool listed = false;  // in the shard's list of chunks with room
  };
  struct Leaf {
    ChunkSlot slots[1u << kLeafBits];
  };

  struct alignas(64) Shard {
    ShardMutex mutex;
    std::uint32_t current = kNoChunk;   // the chunk new entries come from
    std::uint32_t withRoom = kNoChunk;  // other chunks with freed entries
    std::uint32_t bare = kNoChunk;      // ranges of the shard whose memory went to the depot
    // Changed only under the shard's exclusive lock, read without it (LiveNodes): a load and a store
    // change it, with no locked instruction.
    std::atomic<std::int64_t> live{0};
    // On a cache line of its own: written only by reshapes, it stays in every reader's cache while
    // the lock and the fields above change with every operation.
    alignas(64) std::atomic<std::uint64_t> reshapes{0};
  };

  constexpr NodeTable() = default;
  static NodeTable instance_;  // constant-initialised: no guard on any call

  const ChunkSlot* FindSlot(NodeIndex index) const;  // null for an index never handed out
  const ChunkSlot& SlotOf(NodeIndex index) const { return *FindSlot(index); }
  ChunkSlot& SlotOf(NodeIndex index) { return const_cast<ChunkSlot&>(*FindSlot(index)); }
  ChunkSlot& SlotAt(std::uint32_t chunk) { return SlotOf(chunk << kChunkBits); }
  const Chunk* ChunkOf(NodeIndex index) const { return SlotOf(index).chunk.load(std::memory_order_acquire); }
  Chunk* ChunkOf(NodeIndex index) { return SlotOf(index).chunk.load(std::memory_order_acquire); }
  static std::uint32_t Capacity(std::uint32_t chunk);  // entries of the chunk's range

  // With the shard locked.
  const ErrorKind* NextChunk(unsigned shard);  // a chunk with room becomes current
  const ErrorKind* AddChunk(unsigned shard);   // a new range, with memory; takes directoryMutex_
  void Recycle(Shard& s, NodeIndex index);
  void Unlist(Shard& s, std::uint32_t chunk);
  void ListWithRoom(Shard& s, std::uint32_t chunk);
  void ReleaseChunk(Shard& s, std::uint32_t chunk);  // its memory to the depot

  bool BeyondReserves() const;  // whether a trim would give anything back

  Shard shards_[kShards];
  std::atomic<Leaf*> top_[1u << kTopBits] = {};
  ShardMutex directoryMutex_;                     // adding chunks and leaves
  std::uint32_t chunks_ = 0;                      // ranges made, under directoryMutex_
  std::atomic<std::uint32_t> freedSinceTrim_{0};  // nodes freed since the last trim
};

}  // namespace jksd7
