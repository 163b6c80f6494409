// Out of memory on request, for the out-of-memory tests: the library's doors to the system's memory
// (system_memory.h) are replaced by versions of the test's own (failing_system.cpp), and the plain
// test program's operator new (failing_new.cpp) shares their countdown; the pool's test program
// runs operator new on the library's pool instead (jksd7/pooled_new.cpp), so there it is the pool's
// own requests to the system that are refused.
#pragma once

#include <cstdint>

namespace jksd7test {

// What the countdown counts.
enum class Requests {
  kAll,    // every operator new (in the plain program) and every request to the system
  kPages,  // requests for system pages only: pool spans, node table chunks, the largest blocks
};

// From now on the n-th request of the kind (1 for the next one) is refused: operator new throws
// std::bad_alloc (the nothrow forms answer null), the system doors answer null. 0 refuses none.
void FailAllocation(std::int64_t n, Requests counted = Requests::kAll);
// Whether the request armed for has been refused since FailAllocation.
bool AllocationRefused();

namespace detail {
// True when this request is the one to refuse; for the replacements of operator new and of the
// system doors.
bool RefuseThis(bool pages);
}  // namespace detail

}  // namespace jksd7test
