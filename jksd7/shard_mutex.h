// The lock of one shard of the node table. The sections it guards are short, so a thread that finds
// it taken first watches it for a while, at growing intervals and reading only (the holder keeps
// its cache line), and sleeps only after that: several threads on one tree then hand it on without
// the kernel, and a contended lock never waits on a kernel object.
//
// On Windows a word of three states (free, taken, taken with sleepers) slept on with WaitOnAddress;
// an unlock wakes one sleeper, and calls the system only when there is one. Elsewhere (the library's
// native build for sanitizer tests) a std::mutex, tried a few times before it is waited for.
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <synchapi.h>
#else
#include <mutex>
#endif

namespace jksd7 {

class ShardMutex {
 public:
  ShardMutex() = default;
  ShardMutex(const ShardMutex&) = delete;
  ShardMutex& operator=(const ShardMutex&) = delete;

#ifdef _WIN32
  void lock() {
    std::uint32_t expected = kFree;
    if (state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) return;
    int backoff = 1;
    for (int spin = 0; spin < kSpins; ++spin) {
      for (int i = 0; i < backoff; ++i) YieldProcessor();
      if (backoff < 64) backoff *= 2;
      expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kTaken, std::memory_order_acquire)) {
        return;
      }
    }
    // From here on the word says that someone may sleep, so the holder's unlock wakes one.
    while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree) {
      std::uint32_t sleepers = kSleepers;
      WaitOnAddress(&state_, &sleepers, sizeof sleepers, INFINITE);
    }
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kSleepers) WakeByAddressSingle(&state_);
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kTaken = 1;
  static constexpr std::uint32_t kSleepers = 2;
  static constexpr int kSpins = 200;
  std::atomic<std::uint32_t> state_{kFree};
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "WaitOnAddress sees the word");
#else
  void lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (mutex_.try_lock()) return;
    }
    mutex_.lock();
  }
  void unlock() {
    mutex_.unlock();
  }

 private:
  static constexpr int kSpins = 100;
  std::mutex mutex_;
#endif
};

}  // namespace jksd7
