// The library's own storage: blocks of up to kLargestPooled bytes come from size classes cached per
// thread, so that threads making and dropping nodes of their own take no lock and touch no memory of
// another's; larger ones come from the system heap, and the largest (64 KiB and more) from system
// pages of their own. A block may be freed by any thread (it joins that thread's cache). Each block
// carries a 16-byte header that says where it came from, so a free needs no size. The Windows
// module routes every operator new and delete through it (pooled_new.cpp); other builds keep their
// runtime's allocator (and the sanitizers' watch) and call it directly in its tests.
//
// Where memory goes back. Small blocks are carved from 64 KiB spans of system pages, aligned so
// that a block's span is found from its address; a span counts the blocks it has out (in use or in
// a thread's cache).
//   - A thread keeps up to 2 * kBatch free blocks a class; beyond that it hands kBatch of them back
//     to their spans, and an empty cache takes a batch from its class's spans with room before a
//     span is carved. A thread that ends hands its whole cache back. So caches stay bounded.
//   - A span whose blocks have all come back leaves its class for the common depot of free spans
//     (page_depot.h), which every class draws from before it asks the system.
//   - The depot keeps 16 spans (1 MiB) for good; each span beyond them goes back to the system
//     (VirtualFree on Windows, free natively) once it has lain unused for the depot's idle time, or
//     at once when PoolTrim is called: the node table calls it half a second after a free of many
//     nodes or of the last live node, once no other has come (node_table.h).
//   - A module that unloads gives every span back (PoolReleaseAll).
#pragma once

#include <cstddef>

namespace jksd7 {

inline constexpr std::size_t kLargestPooled = 1024;

// Null when the system has no memory for it.
void* PoolAllocate(std::size_t size, std::size_t alignment = 16);
// Frees what PoolAllocate gave (null is ignored). Anything else (a block whose header PoolAllocate
// did not write) is a caller's fault, stopped by JK_ASSERT in checked builds and never followed.
void PoolFree(void* block);
// Hands the calling thread's cached blocks back to their spans; for a thread that ends.
void PoolThreadEnds();
// Gives the depot's free spans beyond its reserve back to the system now.
void PoolTrim();
// Gives every span back to the system, those with blocks out too (the blocks go with them), so that
// a module that unloads keeps none: for the module's unloading, once nothing that holds a block can
// run, after the calling thread's PoolThreadEnds. The pool then starts afresh.
void PoolReleaseAll();
// The bytes of free spans the depot holds, and those it keeps for good.
std::size_t PoolHeldBytes();
std::size_t PoolReserveBytes();

}  // namespace jksd7
