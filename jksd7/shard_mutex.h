// The lock of one shard of the node table: shared by operations that only read (and count
// references), exclusive for those that change nodes.
//
// Readers count themselves in one of several counters, each on a cache line of its own, chosen by
// the thread (`slot`), so that threads reading one tree together do not pass one cache line back
// and forth; a writer claims the writer word and then waits for every counter to empty. A reader
// counts itself first and then looks at the writer word, a writer claims the word first and then
// looks at the counters (all sequentially consistent), so one of the two always sees the other.
// The sections are short: a thread that must wait watches at growing intervals, reading only, and
// sleeps only after that (WaitOnAddress on the writer word, never a kernel object); an unlock that
// finds the sleepers bit set clears it and wakes them all.
//
// On Windows as described; elsewhere (the library's native build for sanitizer tests) a
// std::shared_mutex, tried a few times before it is waited for, and `slot` is not looked at.
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <synchapi.h>
#else
#include <shared_mutex>
#endif

namespace jksd7 {

class ShardMutex {
 public:
  static constexpr unsigned kReaderSlots = 8;

  constexpr ShardMutex() = default;
  ShardMutex(const ShardMutex&) = delete;
  ShardMutex& operator=(const ShardMutex&) = delete;

#ifdef _WIN32
  void lock() {
    Backoff backoff;
    for (;;) {  // the writer word
      std::uint32_t w = writer_.load(std::memory_order_relaxed);
      if (!(w & kWriter)) {
        if (writer_.compare_exchange_weak(w, w | kWriter, std::memory_order_seq_cst)) break;
        continue;
      }
      if (!backoff.Pause()) WaitForChange(w);
    }
    for (const Slot& slot : slots_) {  // then the readers
      backoff = Backoff();
      while (slot.readers.load(std::memory_order_seq_cst) != 0) {
        if (backoff.Pause()) continue;
        // Sleep, saying so first; the last reader out sees the bit and wakes.
        std::uint32_t w = writer_.fetch_or(kSleepers, std::memory_order_seq_cst) | kSleepers;
        if (slot.readers.load(std::memory_order_seq_cst) == 0) break;
        WaitOnAddress(&writer_, &w, sizeof w, INFINITE);
      }
    }
  }
  void unlock() {
    if (writer_.fetch_and(~kWriter, std::memory_order_release) & kSleepers) WakeAll();
  }
  void lock_shared(unsigned slot) {
    std::atomic<std::uint32_t>& readers = slots_[slot % kReaderSlots].readers;
    Backoff backoff;
    for (;;) {
      readers.fetch_add(1, std::memory_order_seq_cst);
      const std::uint32_t w = writer_.load(std::memory_order_seq_cst);
      if (!(w & kWriter)) return;
      LeaveShared(readers);  // a writer holds or waits: out of its way until it is done
      while (writer_.load(std::memory_order_relaxed) & kWriter) {
        if (!backoff.Pause()) WaitForChange(writer_.load(std::memory_order_relaxed));
      }
    }
  }
  void unlock_shared(unsigned slot) {
    LeaveShared(slots_[slot % kReaderSlots].readers);
  }

 private:
  static constexpr std::uint32_t kWriter = 1;
  static constexpr std::uint32_t kSleepers = 2;

  struct alignas(64) Slot {
    std::atomic<std::uint32_t> readers{0};
  };

  // Watching at growing intervals; false once it is time to sleep.
  struct Backoff {
    int rounds = 0;
    int pauses = 1;
    bool Pause() {
      if (++rounds > 200) return false;
      for (int i = 0; i < pauses; ++i) YieldProcessor();
      if (pauses < 64) pauses *= 2;
      return true;
    }
  };

  void LeaveShared(std::atomic<std::uint32_t>& readers) {
    if (readers.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        (writer_.load(std::memory_order_seq_cst) & kSleepers)) {
      WakeAll();
    }
  }

  // Sleeps until the writer word is no longer `seen` with the sleepers bit set. An unlock after the
  // bit was set sees it and wakes; one before changed the word, and the wait returns at once.
  void WaitForChange(std::uint32_t seen) {
    if (!(seen & kSleepers) &&
        !writer_.compare_exchange_strong(seen, seen | kSleepers, std::memory_order_seq_cst)) {
      return;  // the word changed: look again
    }
    std::uint32_t expected = seen | kSleepers;
    WaitOnAddress(&writer_, &expected, sizeof expected, INFINITE);
  }
  void WakeAll() {
    writer_.fetch_and(~kSleepers, std::memory_order_seq_cst);
    WakeByAddressAll(&writer_);
  }

  alignas(64) std::atomic<std::uint32_t> writer_{0};
  Slot slots_[kReaderSlots];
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
  void lock_shared(unsigned /*slot*/) {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (mutex_.try_lock_shared()) return;
    }
    mutex_.lock_shared();
  }
  void unlock_shared(unsigned /*slot*/) {
    mutex_.unlock_shared();
  }

 private:
  static constexpr int kSpins = 100;
  std::shared_mutex mutex_;
#endif
};

}  // namespace jksd7
