// The library's doors to the system's memory, every one its storage uses (pool.h, node_table.h), so
// that nothing it keeps comes from anywhere else:
//   - pages, for what is kept in large pieces and given back when no longer used (pool spans, node
//     table chunks, the largest blocks): runs of whole 64 KiB units, each run aligned to 64 KiB, so
//     that the pool finds a block's span from the block's address. On Windows VirtualAlloc's (whose
//     granularity is 64 KiB), elsewhere the C runtime's aligned allocation;
//   - the system heap, for blocks too large for the pool's classes and too small for pages of their
//     own, and the pool's thread caches.
// All are thread-safe and take no lock of the library's. The out-of-memory tests link a version of
// this file of their own that refuses on request.
#pragma once

#include <cstddef>

namespace jksd7 {

inline constexpr std::size_t kPageUnit = 64 * 1024;

// `bytes` (a multiple of kPageUnit) of memory aligned to kPageUnit; null when the system has none.
// Its contents are not defined.
void* SystemPagesTake(std::size_t bytes);
// Gives back what SystemPagesTake gave, whole.
void SystemPagesGive(void* pages, std::size_t bytes);

// `bytes` from the system heap, 8-aligned at least, zeroed when `zeroed`; null when it has none.
void* SystemHeapTake(std::size_t bytes, bool zeroed);
void SystemHeapGive(void* block);

}  // namespace jksd7
