#include "jksd7/pool.h"

#include <cstdint>
#include <mutex>

#ifdef _WIN32
#include "jksd7/thread_slot.h"
#endif

#include "base/jk_assert.h"
#include "jksd7/page_depot.h"
#include "jksd7/shard_mutex.h"
#include "jksd7/system_memory.h"

namespace jksd7 {
namespace {

constexpr std::uint32_t kSmallTag = 0x4C4F4F50;  // "POOL"
constexpr std::uint32_t kLargeTag = 0x45475241;  // "ARGE": from the system heap
constexpr std::uint32_t kPagesTag = 0x45474150;  // "PAGE": system pages of its own
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSpanBytes = kPageUnit;
constexpr unsigned kBatch = 32;
constexpr unsigned kSpanReserve = 16;  // 1 MiB of free spans kept for good
// Blocks from this size up get pages of their own, which go back to the system when freed.
constexpr std::size_t kOwnPagesFrom = kPageUnit - kHeader - 64;

// The classes' payload sizes: 16-byte steps to 128, then four steps a doubling.
constexpr std::size_t kClassSizes[] = {16,  32,  48,  64,  80,  96,  112, 128, 160, 192,
                                       224, 256, 320, 384, 448, 512, 640, 768, 896, 1024};
constexpr unsigned kClasses = sizeof kClassSizes / sizeof kClassSizes[0];
static_assert(kClassSizes[kClasses - 1] == kLargestPooled);

struct alignas(16) Header {
  std::uint32_t tag;
  std::uint32_t sizeClass;  // small blocks
  void* origin;             // large blocks: what the system heap gave, or their pages
};
static_assert(sizeof(Header) == kHeader, "payloads stay 16-byte aligned");

// A free block, in its header's place and beyond (every block has at least 32 bytes).
struct FreeBlock {
  FreeBlock* next;
};

struct Chain {
  FreeBlock* head = nullptr;
  unsigned count = 0;
};

// At the start of each span: what its class knows of it. Blocks follow it, 16-byte aligned, each
// kHeader + its class's size apart.
struct alignas(64) Span {
  FreeBlock* free;  // blocks given back to the span
  char* carve;      // the part never handed out yet...
  char* carveEnd;   // ...up to here
  Span* prev;       // in its class's list of spans with room
  Span* next;
  std::uint32_t used;  // blocks out: in use, or in a thread's cache
  std::uint32_t sizeClass;
  bool listed;
};
static_assert(sizeof(Span) % 16 == 0);

// Per class: its spans with room, the span of a block found from the block's address.
struct ClassSpans {
  ShardMutex mutex;
  Span* withRoom = nullptr;
};
constinit ClassSpans gClasses[kClasses];
// Free spans of every class.
constinit PageDepot gSpanDepot(kSpanBytes, kSpanReserve);

struct ThreadCache {
  Chain free[kClasses];
};

unsigned ClassOf(std::size_t size) {
  if (size <= 128) return size == 0 ? 0 : static_cast<unsigned>((size - 1) / 16);
  unsigned c = 8;
  while (kClassSizes[c] < size) ++c;
  return c;
}

Span* SpanOf(const void* block) {
  return reinterpret_cast<Span*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kSpanBytes} - 1));
}

#ifdef _WIN32
// Given back when the module unloads.
constinit ThreadSlot gCacheSlot;
ThreadCache* Cache(bool make) {
  const DWORD slot = gCacheSlot.Index();
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  auto* cache = static_cast<ThreadCache*>(TlsGetValue(slot));
  if (!cache && make) {
    cache = static_cast<ThreadCache*>(SystemHeapTake(sizeof(ThreadCache), true));
    if (cache) TlsSetValue(slot, cache);
  }
  return cache;
}
void ForgetCache() {
  const DWORD slot = gCacheSlot.Index();
  if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, nullptr);
}
#else
// Hands the cache back when its thread ends.
struct CacheOwner {
  ThreadCache* cache = nullptr;
  ~CacheOwner() { PoolThreadEnds(); }
};
thread_local CacheOwner tCache;
ThreadCache* Cache(bool make) {
  if (!tCache.cache && make)
    tCache.cache = static_cast<ThreadCache*>(SystemHeapTake(sizeof(ThreadCache), true));
  return tCache.cache;
}
void ForgetCache() {
  tCache.cache = nullptr;
}
#endif

// With the class locked.
void Unlist(ClassSpans& k, Span* s) {
  if (s->prev) {
    s->prev->next = s->next;
  } else {
    k.withRoom = s->next;
  }
  if (s->next) s->next->prev = s->prev;
  s->listed = false;
}
void List(ClassSpans& k, Span* s) {
  s->prev = nullptr;
  s->next = k.withRoom;
  if (k.withRoom) k.withRoom->prev = s;
  k.withRoom = s;
  s->listed = true;
}

// Up to kBatch free blocks of the class: from its spans with room, then from a span of the depot.
// Empty when the system has no memory.
Chain Take(unsigned c) {
  ClassSpans& k = gClasses[c];
  const std::size_t stride = kHeader + kClassSizes[c];
  std::lock_guard<ShardMutex> lock(k.mutex);
  Chain chain;
  while (chain.count < kBatch) {
    Span* s = k.withRoom;
    if (!s) {
      s = static_cast<Span*>(gSpanDepot.Take());
      if (!s) break;
      s->free = nullptr;
      s->carve = reinterpret_cast<char*>(s) + sizeof(Span);
      s->carveEnd = reinterpret_cast<char*>(s) + kSpanBytes;
      s->used = 0;
      s->sizeClass = c;
      List(k, s);
    }
    while (chain.count < kBatch) {
      FreeBlock* block = s->free;
      if (block) {
        s->free = block->next;
      } else if (s->carveEnd - s->carve >= static_cast<std::ptrdiff_t>(stride)) {
        block = reinterpret_cast<FreeBlock*>(s->carve);
        s->carve += stride;
      } else {
        Unlist(k, s);  // full: it comes back to the list when a block comes back to it
        break;
      }
      ++s->used;
      block->next = chain.head;
      chain.head = block;
      ++chain.count;
    }
  }
  return chain;
}

// Hands the first `count` blocks of the chain (all of it at most) back to their spans; a span that
// is wholly free then goes to the depot.
void Give(unsigned c, Chain& chain, unsigned count) {
  if (count > chain.count) count = chain.count;
  if (count == 0) return;
  ClassSpans& k = gClasses[c];
  std::lock_guard<ShardMutex> lock(k.mutex);
  for (unsigned i = 0; i < count; ++i) {
    FreeBlock* block = chain.head;
    chain.head = block->next;
    Span* s = SpanOf(block);
    JK_ASSERT(s->sizeClass == c && s->used > 0);
    block->next = s->free;
    s->free = block;
    if (--s->used == 0) {
      if (s->listed) Unlist(k, s);
      gSpanDepot.Give(s);
    } else if (!s->listed) {
      List(k, s);
    }
  }
  chain.count -= count;
}

void* LargeAllocate(std::size_t size, std::size_t alignment) {
  if (size > SIZE_MAX - kHeader - alignment - kPageUnit) return nullptr;
  const bool ownPages = size >= kOwnPagesFrom;
  const std::size_t bytes = ownPages ? (size + kHeader + alignment + kPageUnit - 1) / kPageUnit * kPageUnit
                                     : size + kHeader + alignment;
  char* origin = static_cast<char*>(ownPages ? SystemPagesTake(bytes) : SystemHeapTake(bytes, false));
  if (!origin) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(origin) + kHeader;
  char* payload =
      origin + ((at + alignment - 1) / alignment * alignment - reinterpret_cast<std::uintptr_t>(origin));
  auto* h = reinterpret_cast<Header*>(payload - kHeader);
  h->tag = ownPages ? kPagesTag : kLargeTag;
  h->sizeClass = static_cast<std::uint32_t>(ownPages ? bytes / kPageUnit : 0);
  h->origin = origin;
  return payload;
}

}  // namespace

void* PoolAllocate(std::size_t size, std::size_t alignment) {
  if (size > kLargestPooled || alignment > 16) return LargeAllocate(size, alignment < 16 ? 16 : alignment);
  const unsigned c = ClassOf(size);
  ThreadCache* cache = Cache(true);
  Chain local;  // without a cache (no thread storage to be had): one block, the rest handed back
  Chain& chain = cache ? cache->free[c] : local;
  if (!chain.head) {
    chain = Take(c);
    if (!chain.head) return nullptr;
  }
  FreeBlock* block = chain.head;
  chain.head = block->next;
  --chain.count;
  if (!cache) Give(c, local, local.count);
  auto* h = reinterpret_cast<Header*>(block);
  h->tag = kSmallTag;
  h->sizeClass = c;
  h->origin = nullptr;
  return reinterpret_cast<char*>(block) + kHeader;
}

void PoolFree(void* payload) {
  if (!payload) return;
  auto* h = reinterpret_cast<Header*>(static_cast<char*>(payload) - kHeader);
  if (h->tag == kLargeTag) {
    SystemHeapGive(h->origin);
    return;
  }
  if (h->tag == kPagesTag) {
    SystemPagesGive(h->origin, std::size_t{h->sizeClass} * kPageUnit);
    return;
  }
  // Only a block that PoolAllocate handed out, and that is not free already, comes here.
  JK_ASSERT(h->tag == kSmallTag && h->sizeClass < kClasses);
  if (h->tag != kSmallTag || h->sizeClass >= kClasses) return;  // not ours: left alone
  const unsigned c = h->sizeClass;
  auto* block = reinterpret_cast<FreeBlock*>(h);
  ThreadCache* cache = Cache(true);
  Chain local;
  Chain& chain = cache ? cache->free[c] : local;
  block->next = chain.head;
  chain.head = block;
  ++chain.count;
  if (!cache) {
    Give(c, local, 1);
  } else if (chain.count >= 2 * kBatch) {
    Give(c, chain, kBatch);
  }
}

void PoolReleaseAll() {
  for (ClassSpans& k : gClasses) {
    std::lock_guard<ShardMutex> lock(k.mutex);
    k.withRoom = nullptr;
  }
  gSpanDepot.ReleaseAll();
}

void PoolThreadEnds() {
  ThreadCache* cache = Cache(false);
  if (!cache) return;
  ForgetCache();
  for (unsigned c = 0; c < kClasses; ++c) Give(c, cache->free[c], cache->free[c].count);
  SystemHeapGive(cache);
}

void PoolTrim() {
  gSpanDepot.Trim();
}

std::size_t PoolHeldBytes() {
  return std::size_t{gSpanDepot.Held()} * kSpanBytes;
}

std::size_t PoolReserveBytes() {
  return std::size_t{kSpanReserve} * kSpanBytes;
}

}  // namespace jksd7
