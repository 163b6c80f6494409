// The test program's own operator new (failing_new.cpp), which can be told to refuse one allocation:
// the n-th from the moment it is armed, as a system out of memory would.
#pragma once

#include <cstdint>

namespace jksd7test {

// From now on the n-th allocation (1 for the next one) throws std::bad_alloc (the nothrow forms
// answer null); 0 refuses none.
void FailAllocation(std::int64_t n);
// Whether the allocation armed for has been refused since FailAllocation.
bool AllocationRefused();

}  // namespace jksd7test
