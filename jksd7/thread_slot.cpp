#include "jksd7/thread_slot.h"

namespace jksd7 {
namespace {

std::atomic<ThreadSlot*> gTaken{nullptr};
std::atomic<bool> gClosed{false};

}  // namespace

DWORD ThreadSlot::Take() {
  if (gClosed.load(std::memory_order_acquire)) return TLS_OUT_OF_INDEXES;
  const DWORD mine = TlsAlloc();
  if (mine == TLS_OUT_OF_INDEXES) return mine;  // tried again next time
  DWORD expected = kUntaken;
  if (!index_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
    TlsFree(mine);  // another thread's index won
    return expected;
  }
  next_ = gTaken.load(std::memory_order_relaxed);
  while (!gTaken.compare_exchange_weak(next_, this, std::memory_order_release, std::memory_order_relaxed)) {
  }
  return mine;
}

void ThreadSlot::CloseAll() {
  gClosed.store(true, std::memory_order_release);
  for (ThreadSlot* s = gTaken.exchange(nullptr, std::memory_order_acq_rel); s; s = s->next_) {
    const DWORD index = s->index_.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
    if (index != TLS_OUT_OF_INDEXES && index != kUntaken) TlsFree(index);
  }
}

}  // namespace jksd7
