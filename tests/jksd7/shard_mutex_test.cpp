// The shard lock on its own, under threads: a writer is alone, readers never see a writer at work,
// and nobody waits for ever, with threads that each read through their own reader counter or share
// one, and with sleeping waiters (sections long enough that the watching gives up); and a reader is
// never left asleep on a free lock by a writer that lets go just as it goes to sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "jksd7/shard_mutex.h"
#include "tests/jksd7/reader_wake_stress.h"

namespace {

using jksd7::ShardMutex;

struct Mix {
  const char* name;
  int threads;
  int writeEvery;  // one write in so many sections
  bool sameSlot;   // every reader in one counter
  int holdMicros;  // time in each section
  int sections;    // per thread
};

const Mix kMixes[] = {
    {"writers only", 8, 1, false, 0, 20000},
    {"mostly readers", 8, 10, false, 0, 40000},
    {"mostly readers in one counter", 8, 10, true, 0, 40000},
    {"readers and writers that sleep", 6, 3, false, 200, 150},
};

TEST(ShardMutex, WritersAreAloneAndReadersSeeNoWriterAtWork) {
  for (const Mix& mix : kMixes) {
    SCOPED_TRACE(mix.name);
    ShardMutex mutex;
    std::atomic<int> writersIn{0}, readersIn{0};
    std::atomic<int> violations{0};
    std::int64_t guarded = 0;  // written by writers only, under the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < mix.threads; ++t) {
      threads.emplace_back([&, t] {
        const unsigned slot = mix.sameSlot ? 0u : static_cast<unsigned>(t);
        for (int i = 0; i < mix.sections; ++i) {
          if ((i + t) % mix.writeEvery == 0) {
            mutex.lock();
            if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0) violations.fetch_add(1);
            ++guarded;
            if (mix.holdMicros) std::this_thread::sleep_for(std::chrono::microseconds(mix.holdMicros));
            writersIn.fetch_sub(1);
            mutex.unlock();
          } else {
            mutex.lock_shared(slot);
            readersIn.fetch_add(1);
            if (writersIn.load() != 0) violations.fetch_add(1);
            const std::int64_t seen = guarded;  // a race here would be a reader beside a writer
            if (seen < 0) violations.fetch_add(1);
            if (mix.holdMicros) std::this_thread::sleep_for(std::chrono::microseconds(mix.holdMicros));
            readersIn.fetch_sub(1);
            mutex.unlock_shared(slot);
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(violations.load(), 0);
    std::int64_t writes = 0;
    for (int t = 0; t < mix.threads; ++t)
      for (int i = 0; i < mix.sections; ++i) writes += (i + t) % mix.writeEvery == 0;
    EXPECT_EQ(guarded, writes);
  }
}

// Seconds by default; JK_LOCK_STRESS_SECONDS lengthens it for a soak run.
TEST(ShardMutex, NoReaderIsLeftAsleepOnAFreeLock) {
  const jksd7test::ReaderWakeRun run =
      jksd7test::RunReaderWake(jksd7test::StressSeconds(3), std::chrono::milliseconds(300), 1);
  std::printf("%lld releases, %lld with the reader asleep\n", static_cast<long long>(run.releases),
              static_cast<long long>(run.asleepAtRelease));
  EXPECT_EQ(run.stranded, 0) << "in " << run.releases << " releases";
  EXPECT_TRUE(run.finished) << "a reader did not pass even after one more unlock";
  // The releases found the reader asleep and still watching, both: they came where the wake is lost.
  EXPECT_GT(run.asleepAtRelease, 0);
  EXPECT_GT(run.releases - run.asleepAtRelease, 0);
}

}  // namespace
