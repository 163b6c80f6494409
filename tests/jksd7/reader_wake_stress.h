// One reader taking and releasing the shared side of a shard lock in a loop, beside a writer that
// takes the exclusive side for a while, then lets go and waits for the reader to pass. The writer
// aims its release at the moment the reader stops watching and goes to sleep, where a lost wake
// would leave the reader asleep on a free lock: it holds a little less next time when it finds the
// reader asleep at the release, a little more when not. A reader still asleep and not passed that
// long after a release is counted; the writer then takes and releases the lock once more, which
// wakes a sleeper that said so, and the run goes on.
//
// The lock is the system's (its word, its waits: WaitOnAddress under Windows) with two changes for
// the test: a wait raises a flag of the waiting thread's, so the writer tells a reader asleep from
// one still watching, and a thread watches a few rounds only before it sleeps, so that the reader
// reaches its sleep thousands of times a second, not a few hundred.
//
// Shared by the unit tests (natively and under Wine) and the ThreadSanitizer build, which has no
// test framework.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "jksd7/shard_mutex.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {

struct WatchedSync : jksd7::SystemSync {
  static inline thread_local std::atomic<bool>* asleep = nullptr;  // the waiting thread's flag

  static void ParkWhile(Word& word, std::uint32_t seen) {
    if (asleep) asleep->store(true, std::memory_order_relaxed);
    SystemSync::ParkWhile(word, seen);
    if (asleep) asleep->store(false, std::memory_order_relaxed);
  }

  struct Backoff {
    int rounds = 0;
    bool Pause() {
      if (++rounds > 16) return false;
      SystemSync::Backoff::CpuRelax();
      return true;
    }
  };
};

struct ReaderWakeRun {
  std::int64_t releases = 0;         // times the writer let go, the reader waiting to pass
  std::int64_t asleepAtRelease = 0;  // of which the reader was asleep then
  std::int64_t stranded = 0;         // the reader asleep, not passed, `limit` after a release
  bool finished = true;              // every reader passed in the end (else it is left behind, asleep)
};

// Seconds to run: `fallback`, or JK_LOCK_STRESS_SECONDS when that is set (a soak run).
inline double StressSeconds(double fallback) {
  const char* text = std::getenv("JK_LOCK_STRESS_SECONDS");
  const double seconds = text ? std::atof(text) : 0;
  return seconds > 0 ? seconds : fallback;
}

inline ReaderWakeRun RunReaderWake(double seconds, std::chrono::milliseconds limit, std::uint32_t seed) {
  using Clock = std::chrono::steady_clock;
  struct Shared {
    jksd7::BasicShardMutex<WatchedSync> mutex;
    std::atomic<std::int64_t> passes{0};
    std::atomic<bool> asleep{false};
    std::atomic<bool> stop{false};
  };
  // Owned with the reader too, which a lock that never wakes it keeps for good.
  auto shared = std::make_shared<Shared>();
  std::thread reader([shared] {
    WatchedSync::asleep = &shared->asleep;
    while (!shared->stop.load(std::memory_order_relaxed)) {
      shared->mutex.lock_shared(0);
      shared->passes.fetch_add(1, std::memory_order_relaxed);
      shared->mutex.unlock_shared(0);
    }
  });
  const auto passedWithin = [&](std::int64_t before, std::chrono::milliseconds within) {
    const Clock::time_point until = Clock::now() + within;
    while (shared->passes.load(std::memory_order_relaxed) == before) {
      if (Clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  };

  ReaderWakeRun run;
  Xorshift rng = Xorshift::Seeded(seed);
  std::int64_t aim = 1000;  // nanoseconds to hold, learnt as the run goes
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    shared->mutex.lock();
    const std::int64_t before = shared->passes.load(std::memory_order_relaxed);  // the reader is out
    const std::int64_t spread = aim / 32 + 1;
    const std::int64_t hold = aim - spread + static_cast<std::int64_t>(rng.Below(2 * spread + 1));
    for (const Clock::time_point from = Clock::now(); Clock::now() - from < std::chrono::nanoseconds(hold);) {
    }
    const bool asleep = shared->asleep.load(std::memory_order_relaxed);
    shared->mutex.unlock();
    ++run.releases;
    run.asleepAtRelease += asleep;
    const std::int64_t step = aim / 64 + 4;
    aim = asleep ? (aim > step ? aim - step : 0) : (aim < 10'000'000 ? aim + step : aim);

    if (passedWithin(before, limit)) continue;
    if (shared->asleep.load(std::memory_order_relaxed)) {
      ++run.stranded;
      shared->mutex.lock();
      shared->mutex.unlock();
    }
    if (!passedWithin(before, 10 * limit)) {
      run.finished = false;
      break;
    }
  }
  shared->stop.store(true, std::memory_order_relaxed);
  if (run.finished) {
    reader.join();
  } else {
    reader.detach();
  }
  return run;
}

}  // namespace jksd7test
