/*
 * Keeps free runs in a doubly linked list written into the runs themselves, and a hash set of the
 * runs obtained from the system. Take and Give work at the newest end, while idle runs leave from
 * the oldest. Both detach those under the mutex but release them after unlocking, so no other
 * caller waits on the system. The set changes only when runs come from or return to the system.
 */
#include "jksd7/page_depot.h"

#include <cstdint>
#include <limits>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

#include "jksd7/system_memory.h"

namespace jksd7 {

std::uint64_t MonotonicMilliseconds() {
#ifdef _WIN32
  return GetTickCount64();
#else
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
#endif
}

namespace {

// Dividing drops the offset within a page unit, and the multiplication spreads the rest. The final
// mask works only for a power-of-two capacity.
std::size_t SlotOf(const void* run, std::size_t capacity) {
  const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(run) / kPageUnit);
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
}

// The latest arrival that has lain idle long enough at `now`.
std::uint64_t IdleBefore(std::uint64_t now) {
  return now >= PageDepot::kIdleMilliseconds ? now - PageDepot::kIdleMilliseconds : 0;
}

}  // namespace

void* PageDepot::Take() {
  FreeRun* idle = nullptr;
  FreeRun* run = nullptr;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    if ((run = newest_)) {
      newest_ = run->older;
      if (newest_) {
        newest_->newer = nullptr;
      } else {
        oldest_ = nullptr;
      }
      --count_;
    }
    // Done after the pop, so the run being taken no longer counts: with a reserve of 2 and 3 held,
    // nothing is detached.
    DetachIdle(IdleBefore(MonotonicMilliseconds()), &idle);
  }
  GiveToSystem(idle);
  if (run) return run;
  void* fresh = SystemPagesTake(runBytes_);
  if (!fresh) return nullptr;
  bool noted;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    noted = Note(fresh);
  }
  // An unrecorded run must not go out: ReleaseAll would miss it, and Forget would never end its
  // search for it.
  if (!noted) {
    SystemPagesGive(fresh, runBytes_);
    return nullptr;
  }
  return fresh;
}

void PageDepot::Give(void* pages) {
  const std::uint64_t now = MonotonicMilliseconds();
  auto* run = static_cast<FreeRun*>(pages);
  FreeRun* idle = nullptr;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    run->since = now;
    run->newer = nullptr;
    run->older = newest_;
    if (newest_) {
      newest_->newer = run;
    } else {
      oldest_ = run;
    }
    newest_ = run;
    ++count_;
    DetachIdle(IdleBefore(now), &idle);
  }
  GiveToSystem(idle);
}

void PageDepot::Trim() {
  FreeRun* idle = nullptr;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    DetachIdle(std::numeric_limits<std::uint64_t>::max(), &idle);
  }
  GiveToSystem(idle);
}

unsigned PageDepot::Held() const {
  std::lock_guard<ShardMutex> lock(mutex_);
  return count_;
}

void PageDepot::DetachIdle(std::uint64_t idleBefore, FreeRun** out) {
  // A count above the reserve implies that oldest_ is not null. The scan stops at the first run
  // that is too young.
  while (count_ > reserve_ && oldest_->since <= idleBefore) {
    FreeRun* run = oldest_;
    oldest_ = run->newer;
    if (oldest_) {
      oldest_->older = nullptr;
    } else {
      newest_ = nullptr;
    }
    --count_;
    run->older = *out;
    *out = run;
  }
}

void PageDepot::ReleaseAll() {
  void** taken;
  std::size_t capacity;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    taken = taken_;
    capacity = takenCapacity_;
    taken_ = nullptr;
    takenCapacity_ = takenCount_ = 0;
    newest_ = oldest_ = nullptr;
    count_ = 0;
  }
  for (std::size_t i = 0; i < capacity; ++i) {
    if (taken[i]) SystemPagesGive(taken[i], runBytes_);
  }
  SystemHeapGive(taken);
}

bool PageDepot::Note(void* run) {
  // Keeps the set at most half full, so each probe meets an empty slot: with 64 slots, the 33rd
  // run doubles it to 128.
  if (2 * (takenCount_ + 1) > takenCapacity_) {
    const std::size_t capacity = takenCapacity_ ? 2 * takenCapacity_ : 64;
    auto* grown = static_cast<void**>(SystemHeapTake(capacity * sizeof(void*), true));
    if (!grown) return false;
    for (std::size_t i = 0; i < takenCapacity_; ++i) {
      if (!taken_[i]) continue;
      std::size_t j = SlotOf(taken_[i], capacity);
      while (grown[j]) j = (j + 1) & (capacity - 1);
      grown[j] = taken_[i];
    }
    SystemHeapGive(taken_);
    taken_ = grown;
    takenCapacity_ = capacity;
  }
  std::size_t j = SlotOf(run, takenCapacity_);
  while (taken_[j]) j = (j + 1) & (takenCapacity_ - 1);
  taken_[j] = run;
  ++takenCount_;
  return true;
}

void PageDepot::Forget(void* run) {
  const std::size_t mask = takenCapacity_ - 1;
  std::size_t i = SlotOf(run, takenCapacity_);
  while (taken_[i] != run) i = (i + 1) & mask;  // every run given back was noted
  // Backward-shift deletion: later runs of the probe sequence move up into the hole.
  for (std::size_t j = (i + 1) & mask; taken_[j]; j = (j + 1) & mask) {
    const std::size_t home = SlotOf(taken_[j], takenCapacity_);
    // Moves a run only if its home is not past the hole, or a search from home would miss it. With
    // the hole at 6 and j at 7, a run of home 5 moves (2 >= 1), one of home 7 stays (0 < 1).
    if (((j - home) & mask) >= ((j - i) & mask)) {
      taken_[i] = taken_[j];
      i = j;
    }
  }
  taken_[i] = nullptr;
  --takenCount_;
}

void PageDepot::GiveToSystem(FreeRun* chain) {
  if (!chain) return;
  {
    std::lock_guard<ShardMutex> lock(mutex_);
    // Forgotten before release: once freed, an address may come back from the system to another
    // Take, which would note it a second time.
    for (FreeRun* r = chain; r; r = r->older) Forget(r);
  }
  while (chain) {
    FreeRun* next = chain->older;
    SystemPagesGive(chain, runBytes_);
    chain = next;
  }
}

}  // namespace jksd7
