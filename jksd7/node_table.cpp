#include "jksd7/node_table.h"

#include <limits>
#include <mutex>

#ifdef _WIN32
#include "jksd7/thread_slot.h"
#endif

#include "jksd7/node_value.h"

namespace jksd7 {
namespace {

// Indexes are stored + 1 in the low half of a handle, so the largest index is one below its limit.
constexpr std::uint64_t kMaxEntries = 0xFFFFFFFEull;
constexpr std::uint32_t kMaxRefs = 0x7FFFFFFFu;

std::atomic<unsigned> gNextHome{0};

unsigned NextHome() {
  return gNextHome.fetch_add(1, std::memory_order_relaxed) % kShards;
}

#ifdef _WIN32
// A slot of the system's thread storage holds home shard + 1 (0: not handed out yet): cheaper than
// the runtime's emulated thread_local on every create.
constinit ThreadSlot gHomeSlot;
#else
thread_local unsigned tHomeShard = kShards;  // kShards: not handed out yet
#endif

}  // namespace

constinit NodeTable NodeTable::instance_;

unsigned NodeTable::HomeShard() {
#ifdef _WIN32
  const DWORD slot = gHomeSlot.Index();
  if (slot == TLS_OUT_OF_INDEXES) return GetCurrentThreadId() % kShards;
  const auto stored = reinterpret_cast<std::uintptr_t>(TlsGetValue(slot));
  if (stored != 0) return static_cast<unsigned>(stored - 1);
  const unsigned home = NextHome();
  TlsSetValue(slot, reinterpret_cast<void*>(static_cast<std::uintptr_t>(home) + 1));
  return home;
#else
  if (tHomeShard == kShards) tHomeShard = NextHome();
  return tHomeShard;
#endif
}

const NodeTable::Chunk* NodeTable::FindChunk(NodeIndex index) const {
  const Leaf* leaf = top_[index >> (kChunkBits + kLeafBits)].load(std::memory_order_acquire);
  if (!leaf) return nullptr;
  return leaf->chunks[(index >> kChunkBits) & ((1u << kLeafBits) - 1)].load(std::memory_order_acquire);
}

const NodeTable::Chunk* NodeTable::ChunkOf(NodeIndex index) const {
  return FindChunk(index);
}

NodeTable::Chunk* NodeTable::ChunkOf(NodeIndex index) {
  return const_cast<Chunk*>(FindChunk(index));
}

const ErrorKind* NodeTable::Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard) const {
  if (handle == 0) return &err::kNullHandle;
  const std::uint32_t generation = static_cast<std::uint32_t>(handle >> 32);
  const std::uint32_t slot = static_cast<std::uint32_t>(handle & 0xFFFFFFFFu);
  if (generation == 0 || slot == 0) return &err::kInvalidHandle;
  const Chunk* chunk = FindChunk(slot - 1);
  if (!chunk) return &err::kInvalidHandle;
  *index = slot - 1;
  *shard = chunk->shard;
  return nullptr;
}

const ErrorKind* NodeTable::Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard, Node** entry) {
  if (const ErrorKind* e = Locate(handle, index, shard)) return e;
  *entry = &ChunkOf(*index)->nodes[*index & kChunkMask];
  return nullptr;
}

jk::NodeHandle NodeTable::HandleOf(NodeIndex index) const {
  return (static_cast<std::uint64_t>(At(index).generation) << 32) | (static_cast<std::uint64_t>(index) + 1);
}

void NodeTable::ReleaseAll() {
  for (std::atomic<Leaf*>& top : top_) {
    Leaf* leaf = top.exchange(nullptr, std::memory_order_acq_rel);
    if (!leaf) continue;
    for (std::atomic<Chunk*>& chunk : leaf->chunks) delete chunk.exchange(nullptr, std::memory_order_acq_rel);
    delete leaf;
  }
  chunks_ = 0;
  for (Shard& s : shards_) {
    s.freeHead = kNoIndex;
    s.fresh = s.freshEnd = 0;
    s.live.store(0, std::memory_order_relaxed);
  }
}

const ErrorKind* NodeTable::AddChunk(unsigned shard) {
  std::lock_guard<ShardMutex> lock(directoryMutex_);
  const std::uint64_t first = static_cast<std::uint64_t>(chunks_) << kChunkBits;
  if (first >= kMaxEntries) return &err::kTooManyNodes;
  std::atomic<Leaf*>& leafSlot = top_[chunks_ >> kLeafBits];
  Leaf* leaf = leafSlot.load(std::memory_order_relaxed);
  if (!leaf) {
    leaf = new Leaf();
    leafSlot.store(leaf, std::memory_order_release);
  }
  auto* chunk = new Chunk();  // value-initialised: every entry unused, generation 0
  chunk->shard = shard;
  leaf->chunks[chunks_ & ((1u << kLeafBits) - 1)].store(chunk, std::memory_order_release);
  ++chunks_;
  Shard& s = shards_[shard];
  s.fresh = static_cast<NodeIndex>(first);
  const std::uint64_t end = first + (std::uint64_t{1} << kChunkBits);
  s.freshEnd = static_cast<NodeIndex>(end < kMaxEntries ? end : kMaxEntries);
  return nullptr;
}

const ErrorKind* NodeTable::Allocate(unsigned shard, NodeIndex* index) {
  Shard& s = shards_[shard];
  NodeIndex i;
  if (s.freeHead != kNoIndex) {
    i = s.freeHead;
    s.freeHead = At(i).refs.load(std::memory_order_relaxed);
  } else {
    if (s.fresh == s.freshEnd) {
      if (const ErrorKind* e = AddChunk(shard)) return e;
    }
    i = s.fresh++;
  }
  Node& n = At(i);
  ++n.generation;  // 0 only before first use; entries are retired before the generation wraps
  n.id = 0;
  n.live = 1;
  n.type = jk::NT_EMPTY;
  n.width = 0;
  n.inlined = 0;
  n.refs.store(1, std::memory_order_relaxed);
  n.holders = 0;
  n.watcher = kNoIndex;
  n.value.block = nullptr;
  n.members = nullptr;
  s.live.fetch_add(1, std::memory_order_relaxed);
  *index = i;
  return nullptr;
}

const ErrorKind* NodeTable::AddRef(NodeIndex index) {
  // Under a shared lock others may count at the same time: the count is tried, then taken back.
  std::atomic<std::uint32_t>& refs = At(index).refs;
  if (refs.fetch_add(1, std::memory_order_relaxed) >= kMaxRefs) {
    refs.fetch_sub(1, std::memory_order_relaxed);
    return &err::kTooManyReferences;
  }
  return nullptr;
}

bool NodeTable::DropRef(NodeIndex index) {
  Node& n = At(index);
  if (n.refs.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  n.live = 0;  // from here on no handle finds it, and only its freer touches it
  n.refs.store(kNoIndex, std::memory_order_relaxed);
  return true;
}

NodeTable::SharedDrop NodeTable::DropCallerRefShared(NodeIndex index) {
  Node& n = At(index);
  std::uint32_t refs = n.refs.load(std::memory_order_relaxed);
  for (;;) {
    // Containers come and go only under the exclusive lock: holders stands still here.
    if (refs <= n.holders) return SharedDrop::kNoCallerReference;
    if (refs == 1) return SharedDrop::kLast;
    if (n.refs.compare_exchange_weak(refs, refs - 1, std::memory_order_relaxed)) return SharedDrop::kDropped;
  }
}

void NodeTable::Recycle(Shard& s, NodeIndex index) {
  Node& n = At(index);
  s.live.fetch_sub(1, std::memory_order_relaxed);
  // An entry whose generation would wrap is retired, so no old handle can ever match it again.
  if (n.generation == std::numeric_limits<std::uint32_t>::max()) return;
  n.refs.store(s.freeHead, std::memory_order_relaxed);
  s.freeHead = index;
}

void NodeTable::FreeDead(NodeIndex chain) {
  // One shard lock at a time, switched only when the next node lives elsewhere: a chain needs no
  // order of locks. A dead node is its freer's alone, so its own fields need no lock.
  unsigned held = kShards;
  auto hold = [&](unsigned shard) {
    if (held == shard) return;
    if (held != kShards) shards_[held].mutex.unlock();
    shards_[shard].mutex.lock();
    held = shard;
  };
  NodeIndex pending = chain;
  while (pending != kNoIndex) {
    const NodeIndex current = pending;
    Node& dead = At(current);
    pending = dead.refs.load(std::memory_order_relaxed);
    if (Members* m = dead.members) {
      for (const MemberSeq* members : {&m->items, &m->children}) {
        for (NodeIndex x : *members) {
          hold(ShardOf(x));
          Node& member = At(x);
          --member.holders;
          if (member.watcher != kNoIndex) RemoveWatcher(member, current);
          if (member.refs.fetch_sub(1, std::memory_order_relaxed) == 1) {
            member.live = 0;
            member.refs.store(pending, std::memory_order_relaxed);
            pending = x;
          }
        }
      }
      delete m;
      dead.members = nullptr;
    }
    FreeValue(dead);
    hold(ShardOf(current));
    Recycle(shards_[held], current);
  }
  if (held != kShards) shards_[held].mutex.unlock();
}

void NodeTable::Release(NodeIndex index) {
  const unsigned shard = ShardOf(index);
  bool dead;
  {
    std::lock_guard<ShardMutex> lock(shards_[shard].mutex);
    dead = DropRef(index);
  }
  if (dead) FreeDead(index);
}

std::int32_t NodeTable::LiveNodes() const {
  std::int64_t total = 0;
  for (const Shard& s : shards_) total += s.live.load(std::memory_order_relaxed);
  if (total > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(total);
}

std::uint64_t NodeTable::PathEpoch() const {
  std::uint64_t sum = 0;
  // Relaxed: the shard locks order the counts against resolutions (see node_table.h).
  for (const Shard& s : shards_) sum += s.reshapes.load(std::memory_order_relaxed);
  return sum;
}

}  // namespace jksd7
