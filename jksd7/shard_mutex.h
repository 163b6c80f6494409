// The lock of one shard of the node table: shared by operations that only read (and count
// references), exclusive for those that change nodes. One implementation on every build, made of
// C++ atomics only, so the race detector sees every edge it makes.
//
// Readers count themselves in one of several counters, each on a cache line of its own, chosen by
// the thread (`slot`), so that threads reading one tree together do not pass one cache line back
// and forth; a writer claims the writer word and then waits for every counter to empty. A reader
// counts itself first and then looks at the writer word, a writer claims the word first and then
// looks at the counters (all sequentially consistent), so one of the two always sees the other.
//
// What orders the sections: a writer's unlock (release on the writer word) is read by the next
// reader's look at the word and the next writer's claim (both acquire); a reader's leave (release on
// its counter) is read by a writer's look at the counters (acquire). So everything a section did
// happens before every section that follows it on the same lock.
//
// The sections are short: a thread that must wait watches at growing intervals, reading only, and
// sleeps only after that, on the writer word (ParkWhile); an unlock that finds the sleepers bit set
// clears it, counts a wake in the word and wakes them all.
//
// Why no sleeper misses its wake. ParkWhile(word, v) sleeps only while the word holds v, its look
// and its sleep one step against any wake. A thread sleeps only on a value it read or wrote in the
// very step that told it to wait, never on a later read of the word (the value tested is the value
// waited on), and that value has the writer and the sleepers bits set:
//   - a thread waiting for the writer bit to clear (lock, lock_shared) saw it set in w; it sleeps on
//     w if w has the sleepers bit, else it sets the bit by a compare-exchange from w and sleeps on
//     the result, or looks again if the word had moved on;
//   - a writer waiting for a reader counter to empty holds the writer bit; it sets the sleepers bit,
//     looks at the counter once more and sleeps on what its setting left.
// A value with both bits set changes only by an unlock (which sees the sleepers bit and wakes) or
// by a wake (which moves the count of wakes on, then wakes), so every change of it is followed by a
// wake: a sleeper sleeps only while its value stands, so only while a writer holds the lock, never
// on a free one. The first kind is woken by that writer's unlock. The second by the last reader out
// of the counter: it lowers the counter and then looks for the sleepers bit, while the writer raised
// the bit and then looks at the counter (all sequentially consistent), so either the writer sees
// the counter empty and does not sleep, or the reader sees the bit and wakes; after that wake the
// count has moved on, no earlier value of the word stands again (until the count wraps, after 2^30
// wakes), and a writer not yet asleep finds its value gone. Everyone woken looks again: a wake is
// no leave to go on (and ParkWhile may return early). A waiter that read the word again to sleep on
// could take a free lock's word for its value, and sleep where no unlock is due.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/jk_assert.h"

#ifdef _WIN32
#include <windows.h>
#include <synchapi.h>
#endif

namespace jksd7 {

// What the lock is made of on a real machine: a C++ atomic word, the system's wait on an address,
// and the processor's pause while watching.
struct SystemSync {
  using Word = std::atomic<std::uint32_t>;

  // Sleeps while `word` holds `seen` (and may return early). C++20's atomic wait on the native
  // build; on Windows the system's WaitOnAddress, which keeps the same contract: the runtime there
  // (GCC 12's libstdc++ without a platform wait) parks on a shared condition variable whose notify
  // can come between a waiter's last look and its sleep and be lost.
  static void ParkWhile(Word& word, std::uint32_t seen) {
#ifdef _WIN32
    static_assert(sizeof(Word) == sizeof(std::uint32_t), "WaitOnAddress sees the word");
    WaitOnAddress(&word, &seen, sizeof seen, INFINITE);
#else
    word.wait(seen, std::memory_order_relaxed);
#endif
  }

  // Wakes every thread parked on `word`.
  static void UnparkAll(Word& word) {
#ifdef _WIN32
    WakeByAddressAll(&word);
#else
    word.notify_all();
#endif
  }

  // Watching at growing intervals; false once it is time to sleep.
  struct Backoff {
    int rounds = 0;
    int pauses = 1;
    bool Pause() {
      if (++rounds > 200) return false;
      for (int i = 0; i < pauses; ++i) CpuRelax();
      if (pauses < 64) pauses *= 2;
      return true;
    }
    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  };
};

// The lock over what `Sync` gives it (its word, ParkWhile, UnparkAll, Backoff), with `Slots` reader
// counters: the system's on every build (ShardMutex below), a model's in the protocol's checker,
// which runs this very code one atomic step at a time.
template <class Sync, unsigned Slots = 8>
class BasicShardMutex {
 public:
  static constexpr unsigned kReaderSlots = Slots;

  constexpr BasicShardMutex() = default;
  BasicShardMutex(const BasicShardMutex&) = delete;
  BasicShardMutex& operator=(const BasicShardMutex&) = delete;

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
        const std::uint32_t w = writer_.fetch_or(kSleepers, std::memory_order_seq_cst) | kSleepers;
        if (slot.readers.load(std::memory_order_seq_cst) == 0) break;
        Sync::ParkWhile(writer_, w);
      }
    }
  }
  void unlock() {
    if (writer_.fetch_and(~kWriter, std::memory_order_release) & kSleepers) WakeAll();
  }
  void lock_shared(unsigned slot) {
    Word& readers = slots_[slot % kReaderSlots].readers;
    Backoff backoff;
    for (;;) {
      readers.fetch_add(1, std::memory_order_seq_cst);
      std::uint32_t w = writer_.load(std::memory_order_seq_cst);
      if (!(w & kWriter)) return;
      LeaveShared(readers);  // a writer holds or waits: out of its way until it is done
      while ((w = writer_.load(std::memory_order_relaxed)) & kWriter) {
        if (!backoff.Pause()) WaitForChange(w);  // the value tested is the value waited on
      }
    }
  }
  void unlock_shared(unsigned slot) { LeaveShared(slots_[slot % kReaderSlots].readers); }

 protected:  // open to the protocol's checker, which tries other entries beside the real rest
  using Word = typename Sync::Word;
  using Backoff = typename Sync::Backoff;

  // The writer word: who holds it, whether anyone sleeps on it, and above them a count of wakes.
  static constexpr std::uint32_t kWriter = 1;
  static constexpr std::uint32_t kSleepers = 2;
  static constexpr std::uint32_t kWakeStep = 4;

  struct alignas(64) Slot {
    Word readers{0};
  };

  void LeaveShared(Word& readers) {
    if (readers.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        (writer_.load(std::memory_order_seq_cst) & kSleepers)) {
      WakeAll();
    }
  }

  // Sleeps until the writer word is no longer `seen` with the sleepers bit set, `seen` being a value
  // just read with the writer bit set. An unlock after the bit was set sees it and wakes; one before
  // changed the word, the compare-exchange fails and the caller looks again.
  void WaitForChange(std::uint32_t seen) {
    JK_ASSERT(seen & kWriter);
    if (!(seen & kSleepers) &&
        !writer_.compare_exchange_strong(seen, seen | kSleepers, std::memory_order_seq_cst)) {
      return;  // the word changed: look again
    }
    Sync::ParkWhile(writer_, seen | kSleepers);
  }
  // Clears the sleepers bit and moves the wake count on, so that the word a sleeper waits for never
  // comes back: after a wake the bit may be set again at once (by a thread that must wait on), and a
  // sleeper that had not yet gone to sleep when this woke would find its old word and sleep for good.
  void WakeAll() {
    std::uint32_t w = writer_.load(std::memory_order_relaxed);
    while (!writer_.compare_exchange_weak(w, (w & ~kSleepers) + kWakeStep, std::memory_order_seq_cst)) {
    }
    Sync::UnparkAll(writer_);
  }

  alignas(64) Word writer_{0};
  Slot slots_[kReaderSlots];
};

using ShardMutex = BasicShardMutex<SystemSync>;

}  // namespace jksd7
