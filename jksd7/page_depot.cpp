#include "jksd7/page_depot.h"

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
    DetachIdle(IdleBefore(MonotonicMilliseconds()), &idle);
  }
  GiveToSystem(idle);
  return run ? static_cast<void*>(run) : SystemPagesTake(runBytes_);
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

void PageDepot::GiveToSystem(FreeRun* chain) {
  while (chain) {
    FreeRun* next = chain->older;
    SystemPagesGive(chain, runBytes_);
    chain = next;
  }
}

}  // namespace jksd7
