// The library's doors to the system's memory (jksd7/system_memory.h), linked in place of its own:
// the same memory (malloc and aligned allocation, which the sanitizers watch), with the countdown
// of failing_new.h in front. The countdown is one program-wide counter: the tests that arm it run
// what they refuse on one thread at a time.
#include <atomic>
#include <cstdlib>

#include "jksd7/system_memory.h"
#include "tests/jksd7/failing_new.h"

namespace jksd7test {
namespace {

std::atomic<std::int64_t> gCountdown{0};  // 0: refuse none
std::atomic<bool> gPagesOnly{false};
std::atomic<bool> gRefused{false};

}  // namespace

void FailAllocation(std::int64_t n, Requests counted) {
  gRefused = false;
  gPagesOnly = counted == Requests::kPages;
  gCountdown = n;
}

bool AllocationRefused() {
  return gRefused.load();
}

bool detail::RefuseThis(bool pages) {
  if (gCountdown.load(std::memory_order_relaxed) <= 0 || (gPagesOnly.load() && !pages)) return false;
  if (gCountdown.fetch_sub(1) != 1) return false;
  gRefused = true;
  return true;
}

}  // namespace jksd7test

namespace jksd7 {

void* SystemPagesTake(std::size_t bytes) {
  if (jksd7test::detail::RefuseThis(true)) return nullptr;
  return std::aligned_alloc(kPageUnit, bytes);
}

void SystemPagesGive(void* pages, std::size_t) {
  std::free(pages);
}

void* SystemHeapTake(std::size_t bytes, bool zeroed) {
  if (jksd7test::detail::RefuseThis(false)) return nullptr;
  return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void SystemHeapGive(void* block) {
  std::free(block);
}

}  // namespace jksd7
