// The shard lock's protocol over every order of its atomic steps. The lock's own code runs, over a
// model of what it is made of (ModelSync): each call it makes on its words is one step of the
// explorer (tests/jksd7/step_explorer.h), a wait sleeps the fiber in the model while the word holds
// the value it names, a wake wakes the model's sleepers, and the watching before a sleep may end
// after any look (both are tried). Two fibers each take the lock, shared or exclusive, once or
// twice; in every order of their steps a writer is alone in its section, no reader is in one beside
// a writer, every fiber ends (none asleep for ever, none going round for ever), and the lock ends
// free. Locks with known faults put in are found faulty, also beside three fibers, whose orders are
// too many to take them all: the check is seen to catch them.
//
// The model is sequentially consistent: it checks the protocol (who may sleep, who wakes whom), not
// the memory orders of the steps, which the race detector's build checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "jksd7/shard_mutex.h"
#include "tests/jksd7/step_explorer.h"

namespace {

using jksd7test::StepExplorer;

// How many times each fiber may still go on watching rather than sleep, this run.
std::vector<int> g_watchesLeft;

struct ModelSync {
  // The calls of std::atomic<std::uint32_t> that the lock makes, each one step.
  class Word {
   public:
    constexpr Word(std::uint32_t value) : value_(value) {}
    std::uint32_t Peek() const { return value_; }

    std::uint32_t load(std::memory_order) const {
      return Act("load", [this] { return value_; });
    }
    std::uint32_t fetch_add(std::uint32_t v, std::memory_order) {
      return Act("fetch_add", [&] { return Exchange(value_ + v); });
    }
    std::uint32_t fetch_sub(std::uint32_t v, std::memory_order) {
      return Act("fetch_sub", [&] { return Exchange(value_ - v); });
    }
    std::uint32_t fetch_or(std::uint32_t v, std::memory_order) {
      return Act("fetch_or", [&] { return Exchange(value_ | v); });
    }
    std::uint32_t fetch_and(std::uint32_t v, std::memory_order) {
      return Act("fetch_and", [&] { return Exchange(value_ & v); });
    }
    bool compare_exchange_strong(std::uint32_t& expected, std::uint32_t desired, std::memory_order) {
      const std::uint32_t was = Act("compare_exchange", [&] {
        const std::uint32_t old = value_;
        if (old == expected) value_ = desired;
        return old;
      });
      if (was == expected) return true;
      expected = was;
      return false;
    }
    bool compare_exchange_weak(std::uint32_t& expected, std::uint32_t desired, std::memory_order order) {
      return compare_exchange_strong(expected, desired, order);
    }

   private:
    template <class F>
    std::uint32_t Act(const char* what, F&& f) const {
      return StepExplorer::Act(what, this, f);
    }
    std::uint32_t Exchange(std::uint32_t next) {
      const std::uint32_t old = value_;
      value_ = next;
      return old;
    }
    std::uint32_t value_;
  };

  // Asleep while the word holds `seen`: the look and the sleep are one step, as the system's are.
  static void ParkWhile(Word& word, std::uint32_t seen) {
    // Once asleep, the fiber's next step waits for its wake.
    StepExplorer::Act("park", &word, [&]() -> std::uint32_t {
      if (word.Peek() != seen) return 0;
      StepExplorer::Sleep(&word);
      return 1;
    });
  }
  static void UnparkAll(Word& word) {
    StepExplorer::Act("unpark all", &word, [&] {
      StepExplorer::Wake(&word);
      return 0u;
    });
  }

  struct Backoff {
    bool Pause() {
      int& left = g_watchesLeft[static_cast<std::size_t>(StepExplorer::Current())];
      if (left == 0 || !StepExplorer::Choose("watches on")) return false;
      --left;
      return true;
    }
  };
};

// One reader counter: a writer looks at each counter in the same steps, and the fibers' orders
// grow fast with every step.
constexpr unsigned kSlots = 1;

// The lock as it ships, over the model, opened for the check to see its words.
class Lock : public jksd7::BasicShardMutex<ModelSync, kSlots> {
 public:
  static constexpr std::uint32_t kWriterBit = kWriter;
  const Word& WriterWord() const { return writer_; }
  const Word& Readers(unsigned slot) const { return slots_[slot].readers; }
};

// The reader's wait as it was: it tested the writer word, then read it again for its sleep.
class ReadsAgainToSleep : public Lock {
 public:
  void lock_shared(unsigned slot) {
    Word& readers = slots_[slot % kReaderSlots].readers;
    Backoff backoff;
    for (;;) {
      readers.fetch_add(1, std::memory_order_seq_cst);
      const std::uint32_t w = writer_.load(std::memory_order_seq_cst);
      if (!(w & kWriter)) return;
      LeaveShared(readers);
      while (writer_.load(std::memory_order_relaxed) & kWriter) {
        if (backoff.Pause()) continue;
        std::uint32_t seen = writer_.load(std::memory_order_relaxed);
        if (!(seen & kSleepers) &&
            !writer_.compare_exchange_strong(seen, seen | kSleepers, std::memory_order_seq_cst)) {
          continue;
        }
        ModelSync::ParkWhile(writer_, seen | kSleepers);
      }
    }
  }
};

// A reader that looks for a writer before it counts itself.
class LooksBeforeCounting : public Lock {
 public:
  void lock_shared(unsigned slot) {
    Word& readers = slots_[slot % kReaderSlots].readers;
    Backoff backoff;
    std::uint32_t w;
    while ((w = writer_.load(std::memory_order_seq_cst)) & kWriter) {
      if (!backoff.Pause()) WaitForChange(w);
    }
    readers.fetch_add(1, std::memory_order_seq_cst);
  }
};

enum class Take { kShared, kExclusive };

struct Scenario {
  const char* name;
  std::vector<std::vector<Take>> fibers;
  int watches;        // looks a fiber may take, a run, before it must sleep
  int spuriousWakes;  // times a sleep may end unasked, a fiber and run
};

const Take S = Take::kShared, X = Take::kExclusive;

const Scenario kScenarios[] = {
    {"a reader and a writer", {{S}, {X}}, 0, 0},
    {"a reader twice, a writer once", {{S, S}, {X}}, 0, 0},
    {"a reader once, a writer twice", {{S}, {X, X}}, 0, 0},
    {"a reader twice, a writer twice", {{S, S}, {X, X}}, 0, 0},
    {"two writers, twice each", {{X, X}, {X, X}}, 0, 0},
    {"each reads, then writes", {{S, X}, {S, X}}, 0, 0},
    {"one reads then writes, one writes then reads", {{S, X}, {X, S}}, 0, 0},
    {"a reader and a writer that watch on", {{S, S}, {X}}, 1, 0},
    {"a reader and a writer that watch on longer", {{S}, {X}}, 3, 0},
    {"a reader and a writer whose sleeps may end unasked", {{S, S}, {X}}, 0, 1},
};

std::uint64_t MixIn(std::uint64_t h, std::uint64_t v) {
  return (h ^ v) * 0x100000001B3ull + (h >> 29);
}

template <class L>
class LockModel : public StepExplorer::Model {
 public:
  explicit LockModel(const Scenario& scenario) : scenario_(scenario) {}

  int Fibers() const override { return static_cast<int>(scenario_.fibers.size()); }
  void Reset() override {
    lock_.~L();
    new (&lock_) L();
    writers_ = readers_ = 0;
    g_watchesLeft.assign(scenario_.fibers.size(), scenario_.watches);
  }
  void Run(int fiber) override {
    const std::vector<Take>& takes = scenario_.fibers[static_cast<std::size_t>(fiber)];
    for (std::size_t i = 0; i < takes.size(); ++i) {
      StepExplorer::Forget(i);  // between two operations the fiber holds nothing of its own
      const Take take = takes[i];
      if (take == Take::kExclusive) {
        lock_.lock();
        Section(true);
        lock_.unlock();
      } else {
        lock_.lock_shared(0);
        Section(false);
        lock_.unlock_shared(0);
      }
    }
  }
  std::uint64_t SharedState() const override {
    std::uint64_t h = MixIn(lock_.WriterWord().Peek(), static_cast<std::uint64_t>(writers_ * 16 + readers_));
    for (unsigned s = 0; s < kSlots; ++s) h = MixIn(h, lock_.Readers(s).Peek());
    for (const int left : g_watchesLeft) h = MixIn(h, static_cast<std::uint64_t>(left));
    return h;
  }
  std::string AtEnd(const std::vector<int>& asleep) override {
    const std::uint32_t word = lock_.WriterWord().Peek();
    if (!asleep.empty()) {
      std::string fibers;
      for (int f : asleep) fibers += " " + std::to_string(f);
      return "asleep for ever, fiber" + fibers + ", on " +
             (word & L::kWriterBit ? std::string("a held lock") : std::string("a free lock")) +
             " (writer word 0x" + Hex(word) + ")";
    }
    bool free = !(word & L::kWriterBit);
    for (unsigned s = 0; s < kSlots; ++s) free = free && lock_.Readers(s).Peek() == 0;
    return free ? std::string() : "the lock is not free at the end (writer word 0x" + Hex(word) + ")";
  }
  std::string Name(const void* subject) const override {
    if (subject == &lock_.WriterWord()) return "writer word";
    for (unsigned s = 0; s < kSlots; ++s) {
      if (subject == &lock_.Readers(s)) return "readers[" + std::to_string(s) + "]";
    }
    return "?";
  }

 private:
  static std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  void Section(bool exclusive) {
    if (exclusive ? writers_ + readers_ != 0 : writers_ != 0) {
      StepExplorer::Fail(exclusive ? "a writer in its section beside another thread in one"
                                   : "a reader in its section beside a writer in one");
    }
    ++(exclusive ? writers_ : readers_);
    StepExplorer::Act("in its section", nullptr, [] { return 0u; });
    --(exclusive ? writers_ : readers_);
  }

  const Scenario& scenario_;
  L lock_;
  int writers_ = 0;  // in their sections
  int readers_ = 0;
};

template <class L>
StepExplorer::Result Check(const Scenario& scenario) {
  LockModel<L> model(scenario);
  StepExplorer::Limits limits;
  limits.spuriousWakes = scenario.spuriousWakes;
  return StepExplorer::Explore(model, limits);
}

TEST(ShardMutexModel, EveryOrderOfStepsKeepsWritersAloneAndWakesEverySleeper) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    const StepExplorer::Result result = Check<Lock>(scenario);
    EXPECT_EQ(result.fault, "");
    EXPECT_TRUE(result.complete) << result.states << " states";
    std::printf("%-56s %8lld states %9lld runs\n", scenario.name, static_cast<long long>(result.states),
                static_cast<long long>(result.runs));
  }
}

// Two readers and a writer: more orders than the explorer can take them all in, but a fault shows
// among the first.
const Scenario kThreeFibers = {"two readers and a writer", {{S}, {S}, {X}}, 0, 0};

// Each lock with a fault, in the scenario that shows it, and what the check must say.
TEST(ShardMutexModel, FindsTheFaultsOfLocksThatHaveThem) {
  struct Case {
    const char* name;
    StepExplorer::Result (*check)(const Scenario&);
    const Scenario& scenario;
    const char* says;
  };
  const Case cases[] = {
      {"a reader that reads the word again to sleep on", Check<ReadsAgainToSleep>, kScenarios[0],
       "asleep for ever, fiber 0, on a free lock"},
      {"the same, beside three fibers", Check<ReadsAgainToSleep>, kThreeFibers, "on a free lock"},
      {"a reader that looks before it counts itself", Check<LooksBeforeCounting>, kScenarios[0],
       "in its section beside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepExplorer::Result result = c.check(c.scenario);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.fault.find(c.says), std::string::npos) << result.fault;
  }
}

}  // namespace
