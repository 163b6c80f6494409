#include "jksd7/pool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include "jksd7/thread_slot.h"
#endif

#include "jksd7/shard_mutex.h"

namespace jksd7 {
namespace {

constexpr std::uint32_t kSmallTag = 0x4C4F4F50;  // "POOL"
constexpr std::uint32_t kLargeTag = 0x45475241;  // "ARGE"
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSpanBytes = 64 * 1024;
constexpr unsigned kBatch = 32;

// The classes' payload sizes: 16-byte steps to 128, then four steps a doubling.
constexpr std::size_t kClassSizes[] = {16,  32,  48,  64,  80,  96,  112, 128, 160, 192,
                                       224, 256, 320, 384, 448, 512, 640, 768, 896, 1024};
constexpr unsigned kClasses = sizeof kClassSizes / sizeof kClassSizes[0];
static_assert(kClassSizes[kClasses - 1] == kLargestPooled);

struct alignas(16) Header {
  std::uint32_t tag;
  std::uint32_t sizeClass;  // small blocks
  void* origin;             // large blocks: what the system heap gave
};
static_assert(sizeof(Header) == kHeader, "payloads stay 16-byte aligned");

// A free block, in its header's place and beyond (every block has at least 32 bytes): chained to
// the next free one, and, at the head of a chain handed to a depot, to the next chain.
struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextChain;
  unsigned count;  // at a chain's head in a depot: the blocks of the chain
};
static_assert(sizeof(FreeBlock) <= kHeader + 16);

struct Chain {
  FreeBlock* head = nullptr;
  unsigned count = 0;
};

// Per class: the chains threads handed back, and the rest of the span being carved.
struct Depot {
  ShardMutex mutex;
  void* spans = nullptr;  // every span carved, chained through its first word, for PoolReleaseAll
  FreeBlock* chains = nullptr;
  char* carve = nullptr;
  char* carveEnd = nullptr;
};
constinit Depot gDepots[kClasses];

struct ThreadCache {
  Chain free[kClasses];
};

unsigned ClassOf(std::size_t size) {
  if (size <= 128) return size == 0 ? 0 : static_cast<unsigned>((size - 1) / 16);
  unsigned c = 8;
  while (kClassSizes[c] < size) ++c;
  return c;
}

#ifdef _WIN32
constinit ThreadSlot gCacheSlot;
ThreadCache* Cache(bool make) {
  const DWORD slot = gCacheSlot.Index();
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  auto* cache = static_cast<ThreadCache*>(TlsGetValue(slot));
  if (!cache && make) {
    cache = static_cast<ThreadCache*>(std::calloc(1, sizeof(ThreadCache)));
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
  if (!tCache.cache && make) tCache.cache = static_cast<ThreadCache*>(std::calloc(1, sizeof(ThreadCache)));
  return tCache.cache;
}
void ForgetCache() {
  tCache.cache = nullptr;
}
#endif

// Free blocks of the class from its depot: a chain handed back, or up to kBatch new ones carved.
// Empty when the system has no memory.
Chain Take(unsigned c) {
  Depot& d = gDepots[c];
  const std::size_t stride = kHeader + kClassSizes[c];
  std::lock_guard<ShardMutex> lock(d.mutex);
  Chain chain;
  if (FreeBlock* head = d.chains) {
    d.chains = head->nextChain;
    return {head, head->count};
  }
  for (; chain.count < kBatch; ++chain.count) {
    if (d.carveEnd - d.carve < static_cast<std::ptrdiff_t>(stride)) {
      // The system heap may align to 8 only (32-bit Windows): the span starts at the next 16.
      // Its first 16 bytes chain it to the depot's other spans.
      char* span = static_cast<char*>(std::malloc(kSpanBytes + 32));
      if (!span) break;
      *reinterpret_cast<void**>(span) = d.spans;
      d.spans = span;
      d.carve = span + 16 + (16 - reinterpret_cast<std::uintptr_t>(span) % 16) % 16;
      d.carveEnd = span + kSpanBytes + 32;
    }
    auto* block = reinterpret_cast<FreeBlock*>(d.carve);
    d.carve += stride;
    block->next = chain.head;
    chain.head = block;
  }
  return chain;
}

// Hands the first `count` blocks of the chain (all of it at most) to the class's depot.
void Give(unsigned c, Chain& chain, unsigned count) {
  if (count > chain.count) count = chain.count;
  if (count == 0) return;
  FreeBlock* head = chain.head;
  FreeBlock* last = head;
  for (unsigned i = 1; i < count; ++i) last = last->next;
  chain.head = last->next;
  chain.count -= count;
  last->next = nullptr;
  head->count = count;
  Depot& d = gDepots[c];
  std::lock_guard<ShardMutex> lock(d.mutex);
  head->nextChain = d.chains;
  d.chains = head;
}

void* LargeAllocate(std::size_t size, std::size_t alignment) {
  if (size > SIZE_MAX - kHeader - alignment) return nullptr;
  char* origin = static_cast<char*>(std::malloc(size + kHeader + alignment));
  if (!origin) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(origin) + kHeader;
  char* payload =
      origin + ((at + alignment - 1) / alignment * alignment - reinterpret_cast<std::uintptr_t>(origin));
  auto* h = reinterpret_cast<Header*>(payload - kHeader);
  h->tag = kLargeTag;
  h->sizeClass = 0;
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
    std::free(h->origin);
    return;
  }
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
  for (Depot& d : gDepots) {
    for (void* span = d.spans; span;) {
      void* next = *static_cast<void**>(span);
      std::free(span);
      span = next;
    }
    d.spans = nullptr;
    d.chains = nullptr;
    d.carve = d.carveEnd = nullptr;
  }
}

void PoolThreadEnds() {
  ThreadCache* cache = Cache(false);
  if (!cache) return;
  ForgetCache();
  for (unsigned c = 0; c < kClasses; ++c) Give(c, cache->free[c], cache->free[c].count);
  std::free(cache);
}

}  // namespace jksd7
