// The library's own storage: blocks of up to kLargestPooled bytes come from size classes cached per
// thread, so that threads making and dropping nodes of their own take no lock and touch no memory of
// another's; larger ones come from the system heap. A block may be freed by any thread (it joins
// that thread's cache). Each block carries a 16-byte header that says where it came from, so a free
// needs no size. The Windows module routes every operator new and delete through it
// (pooled_new.cpp); other builds keep their runtime's allocator (and the sanitizers' watch) and
// call it directly in its tests.
//
// Per class, a thread keeps up to 2 * kBatch free blocks; beyond that it hands kBatch of them to the
// class's depot, and an empty cache takes a batch from there before it carves a new span. Memory
// handed out once is kept for reuse, and given back to the system only when the module unloads.
#pragma once

#include <cstddef>

namespace jksd7 {

inline constexpr std::size_t kLargestPooled = 1024;

// Null when the system has no memory for it.
void* PoolAllocate(std::size_t size, std::size_t alignment = 16);
// Frees what PoolAllocate gave (null is ignored).
void PoolFree(void* block);
// Hands the calling thread's cached blocks to the depots; for a thread that ends.
void PoolThreadEnds();
// Gives every span back to the system heap, so a module that unloads keeps none: for the module's
// unloading, once nothing that holds a block can run (the blocks still out go with their spans).
void PoolReleaseAll();

}  // namespace jksd7
