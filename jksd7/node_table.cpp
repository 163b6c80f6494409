#include "jksd7/node_table.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

#ifdef _WIN32
#include "jksd7/thread_slot.h"
#endif

#include "jksd7/node_value.h"
#include "jksd7/page_depot.h"
#include "jksd7/trim_timer.h"
#include "jksd7/pool.h"
#include "jksd7/system_memory.h"

namespace jksd7 {
namespace {

// Indexes are stored + 1 in the low half of a handle, so the largest index is one below its limit.
constexpr std::uint64_t kMaxEntries = 0xFFFFFFFEull;
constexpr std::uint32_t kMaxRefs = 0x7FFFFFFFu;

std::atomic<unsigned> gNextHome{0};

// Chunk memory: runs of system pages, from a depot every shard draws from. Two are kept for good.
constexpr std::size_t kChunkBytes = 5 * kPageUnit;
constexpr unsigned kChunkReserve = 2;
constinit PageDepot gChunkDepot(kChunkBytes, kChunkReserve);
std::atomic<std::size_t> gChunksInUse{0};  // chunks that shards hold

unsigned NextHome() {
  return gNextHome.fetch_add(1, std::memory_order_relaxed) % kShards;
}

#ifdef _WIN32
// A slot of the system's thread storage holds home shard + 1 (0: not handed out yet): cheaper than
// the runtime's emulated thread_local on every create. Given back when the module unloads.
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

void NodeTable::ReleaseAll() {
  for (std::atomic<Leaf*>& top : top_) delete top.exchange(nullptr, std::memory_order_acq_rel);
  chunks_ = 0;
  gChunkDepot.ReleaseAll();
  gChunksInUse.store(0, std::memory_order_relaxed);
}

const NodeTable::ChunkSlot* NodeTable::FindSlot(NodeIndex index) const {
  const Leaf* leaf = top_[index >> (kChunkBits + kLeafBits)].load(std::memory_order_acquire);
  if (!leaf) return nullptr;
  return &leaf->slots[(index >> kChunkBits) & ((1u << kLeafBits) - 1)];
}

std::uint32_t NodeTable::Capacity(std::uint32_t chunk) {
  const std::uint64_t first = static_cast<std::uint64_t>(chunk) << kChunkBits;
  const std::uint64_t end = first + (std::uint64_t{1} << kChunkBits);
  return static_cast<std::uint32_t>((end < kMaxEntries ? end : kMaxEntries) - first);
}

const ErrorKind* NodeTable::Locate(jk::NodeHandle handle, NodeIndex* index, unsigned* shard) const {
  if (handle == 0) return &err::kNullHandle;
  const std::uint32_t generation = static_cast<std::uint32_t>(handle >> 32);
  const std::uint32_t slot = static_cast<std::uint32_t>(handle & 0xFFFFFFFFu);
  if (generation == 0 || slot == 0) return &err::kInvalidHandle;
  const ChunkSlot* chunk = FindSlot(slot - 1);
  // The owner is written before the leaf's range counts as handed out, and never again.
  const unsigned owner = chunk ? chunk->owner.load(std::memory_order_acquire) : 0;
  if (owner == 0) return &err::kInvalidHandle;
  *index = slot - 1;
  *shard = owner - 1;
  return nullptr;
}

const ErrorKind* NodeTable::Check(jk::NodeHandle handle, NodeIndex index) const {
  // With the owner's lock held, the chunk's memory neither comes nor goes.
  const ChunkSlot& slot = SlotOf(index);
  const Chunk* chunk = slot.chunk.load(std::memory_order_relaxed);
  if (!chunk || (index & kChunkMask) >= slot.carved) return &err::kInvalidHandle;
  const Node& entry = chunk->nodes[index & kChunkMask];
  if (!IsLive(entry) || entry.generation != static_cast<std::uint32_t>(handle >> 32))
    return &err::kInvalidHandle;
  return nullptr;
}

jk::NodeHandle NodeTable::HandleOf(NodeIndex index) const {
  return (static_cast<std::uint64_t>(At(index).generation) << 32) | (static_cast<std::uint64_t>(index) + 1);
}

void NodeTable::Unlist(Shard& s, std::uint32_t chunk) {
  ChunkSlot& slot = SlotAt(chunk);
  if (slot.prev != kNoChunk) {
    SlotAt(slot.prev).next = slot.next;
  } else {
    s.withRoom = slot.next;
  }
  if (slot.next != kNoChunk) SlotAt(slot.next).prev = slot.prev;
  slot.prev = slot.next = kNoChunk;
  slot.listed = false;
}

void NodeTable::ListWithRoom(Shard& s, std::uint32_t chunk) {
  ChunkSlot& slot = SlotAt(chunk);
  slot.prev = kNoChunk;
  slot.next = s.withRoom;
  if (s.withRoom != kNoChunk) SlotAt(s.withRoom).prev = chunk;
  s.withRoom = chunk;
  slot.listed = true;
}

void NodeTable::ReleaseChunk(Shard& s, std::uint32_t chunk) {
  ChunkSlot& slot = SlotAt(chunk);
  Chunk* memory = slot.chunk.load(std::memory_order_relaxed);
  // The next memory of the range starts its entries above every generation issued here.
  std::uint32_t floor = slot.floor;
  for (std::uint32_t i = 0; i < slot.carved; ++i) floor = std::max(floor, memory->nodes[i].generation);
  slot.floor = floor;
  slot.chunk.store(nullptr, std::memory_order_relaxed);
  slot.carved = 0;
  slot.freeHead = kNoIndex;
  if (slot.listed) Unlist(s, chunk);
  if (s.current == chunk) s.current = kNoChunk;
  // A range whose generations are spent gets no memory again.
  if (floor < std::numeric_limits<std::uint32_t>::max()) {
    slot.next = s.bare;
    s.bare = chunk;
  }
  gChunkDepot.Give(memory);
  gChunksInUse.fetch_sub(1, std::memory_order_relaxed);
}

const ErrorKind* NodeTable::AddChunk(unsigned shard) {
  void* memory = gChunkDepot.Take();
  if (!memory) return &err::kOutOfMemory;
  std::lock_guard<ShardMutex> lock(directoryMutex_);
  const std::uint64_t first = static_cast<std::uint64_t>(chunks_) << kChunkBits;
  if (first >= kMaxEntries) {
    gChunkDepot.Give(memory);
    return &err::kTooManyNodes;
  }
  std::atomic<Leaf*>& leafSlot = top_[chunks_ >> kLeafBits];
  Leaf* leaf = leafSlot.load(std::memory_order_relaxed);
  if (!leaf) {
    leaf = new (std::nothrow) Leaf();
    if (!leaf) {
      gChunkDepot.Give(memory);
      return &err::kOutOfMemory;
    }
    leafSlot.store(leaf, std::memory_order_release);
  }
  ChunkSlot& slot = leaf->slots[chunks_ & ((1u << kLeafBits) - 1)];
  slot.chunk.store(static_cast<Chunk*>(memory), std::memory_order_release);
  slot.owner.store(shard + 1, std::memory_order_release);  // from here on Locate accepts the range
  gChunksInUse.fetch_add(1, std::memory_order_relaxed);
  shards_[shard].current = chunks_++;
  return nullptr;
}

const ErrorKind* NodeTable::NextChunk(unsigned shard) {
  Shard& s = shards_[shard];
  if (s.withRoom != kNoChunk) {
    const std::uint32_t chunk = s.withRoom;
    Unlist(s, chunk);
    s.current = chunk;
    return nullptr;
  }
  if (s.bare != kNoChunk) {
    void* memory = gChunkDepot.Take();
    if (!memory) return &err::kOutOfMemory;
    const std::uint32_t chunk = s.bare;
    ChunkSlot& slot = SlotAt(chunk);
    s.bare = slot.next;
    slot.next = kNoChunk;
    slot.used = 0;
    slot.carved = 0;
    slot.freeHead = kNoIndex;
    slot.chunk.store(static_cast<Chunk*>(memory), std::memory_order_release);
    gChunksInUse.fetch_add(1, std::memory_order_relaxed);
    s.current = chunk;
    return nullptr;
  }
  return AddChunk(shard);
}

const ErrorKind* NodeTable::Allocate(unsigned shard, NodeIndex* index) {
  Shard& s = shards_[shard];
  ChunkSlot* current;
  for (;;) {
    if (s.current != kNoChunk) {
      current = &SlotAt(s.current);
      if (current->freeHead != kNoIndex || current->carved < Capacity(s.current)) break;
      s.current = kNoChunk;  // full: it is listed again when an entry of it is freed
    }
    if (const ErrorKind* e = NextChunk(shard)) return e;
  }
  ChunkSlot& slot = *current;
  Chunk* chunk = slot.chunk.load(std::memory_order_relaxed);
  NodeIndex i;
  if (slot.freeHead != kNoIndex) {
    i = slot.freeHead;
    slot.freeHead = chunk->nodes[i & kChunkMask].refs.load(std::memory_order_relaxed);
  } else {
    i = (s.current << kChunkBits) + slot.carved;
    chunk->nodes[slot.carved].generation = slot.floor;  // memory from the depot holds anything
    ++slot.carved;
  }
  ++slot.used;
  Node& n = chunk->nodes[i & kChunkMask];
  ++n.generation;  // entries are retired before the generation wraps
  n.id = 0;
  n.flags = kLiveFlag;  // unnamed, unmarked
  n.type = jk::NT_EMPTY;
  n.width = 0;
  n.inlined = 0;
  n.refs.store(1, std::memory_order_relaxed);
  n.holders = 0;
  n.watcher = kNoIndex;
  n.value.block = nullptr;
  n.members = nullptr;
  s.live.store(s.live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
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
  n.flags &= static_cast<std::uint8_t>(
      ~kLiveFlag);  // from here on no handle finds it, and only its freer touches it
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
  s.live.store(s.live.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  const std::uint32_t chunk = index >> kChunkBits;
  ChunkSlot& slot = SlotAt(chunk);
  // An entry whose generation would wrap is retired, so no old handle can ever match it again: it
  // stays in use for good.
  if (n.generation == std::numeric_limits<std::uint32_t>::max()) return;
  --slot.used;
  if (slot.used == 0 && s.current != chunk) {
    ReleaseChunk(s, chunk);
    return;
  }
  n.refs.store(slot.freeHead, std::memory_order_relaxed);
  slot.freeHead = index;
  if (!slot.listed && s.current != chunk) ListWithRoom(s, chunk);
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
  std::uint32_t freed = 0;
  bool drained = false;  // a shard's last live node went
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
            member.flags &= static_cast<std::uint8_t>(~kLiveFlag);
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
    dead.flags = 0;  // dead, and no longer named
    Recycle(shards_[held], current);
    ++freed;
    drained = drained || shards_[held].live.load(std::memory_order_relaxed) == 0;
  }
  if (held != kShards) shards_[held].mutex.unlock();
  // Memory goes back after every chunk's worth of frees (in one call or many), or when no node is
  // left (the process's last tree went): the sum of the shards' counts is read only when a shard
  // has just run empty.
  const std::uint32_t since = freedSinceTrim_.fetch_add(freed, std::memory_order_relaxed) + freed;
  if (since >= (std::uint32_t{1} << kChunkBits) || (drained && LiveNodes() == 0 && BeyondReserves())) {
    // Once the frees have been quiet a while (trim_timer.h); each chunk's worth more asks again.
    freedSinceTrim_.store(0, std::memory_order_relaxed);
    if (!TrimTimer::TrimLater([] { Instance().Trim(); })) Trim();
  }
}

bool NodeTable::BeyondReserves() const {
  // With no node live every chunk a shard holds is empty. One is let be: a program that makes and
  // drops a node at a time with nothing else live keeps its chunk.
  return gChunksInUse.load(std::memory_order_relaxed) > 1 || gChunkDepot.Held() > kChunkReserve ||
         PoolHeldBytes() > PoolReserveBytes();
}

void NodeTable::Trim() {
  freedSinceTrim_.store(0, std::memory_order_relaxed);
  for (unsigned shard = 0; shard < kShards; ++shard) {
    Shard& s = shards_[shard];
    std::lock_guard<ShardMutex> lock(s.mutex);
    if (s.current != kNoChunk && SlotAt(s.current).used == 0) ReleaseChunk(s, s.current);
  }
  gChunkDepot.Trim();
  PoolTrim();
}

std::size_t NodeTable::ChunkBytes() const {
  return (gChunksInUse.load(std::memory_order_relaxed) + gChunkDepot.Held()) * kChunkBytes;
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
