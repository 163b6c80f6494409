// The explorer on models small enough to know every outcome of: fibers that add to a counter by a
// load and a store reach every total the orders of those steps can give, and no other; a fiber that
// looks at a flag and then sleeps on it, in two steps, can miss its wake, which the explorer reports,
// while one that looks and sleeps in one step cannot.
#include "tests/jksd7/step_explorer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using jksd7test::StepExplorer;

class LoadStoreCounter : public StepExplorer::Model {
 public:
  LoadStoreCounter(int fibers, int adds) : fibers_(fibers), adds_(adds) {}
  int Fibers() const override { return fibers_; }
  void Reset() override { counter_ = 0; }
  void Run(int) override {
    for (int i = 0; i < adds_; ++i) {
      const std::uint32_t seen = StepExplorer::Act("load", &counter_, [this] { return counter_; });
      StepExplorer::Act("store", &counter_, [&] { return counter_ = seen + 1; });
    }
  }
  std::uint64_t SharedState() const override { return counter_; }
  std::string AtEnd(const std::vector<int>& asleep) override {
    totals.insert(counter_);
    return asleep.empty() ? "" : "asleep";
  }
  std::string Name(const void*) const override { return "counter"; }

  std::set<std::uint32_t> totals;

 private:
  const int fibers_;
  const int adds_;
  std::uint32_t counter_ = 0;
};

TEST(StepExplorer, ReachesEveryTotalOfAddsMadeOfALoadAndAStore) {
  struct Case {
    int fibers;
    int adds;
    std::set<std::uint32_t> totals;
  };
  const Case cases[] = {
      {1, 3, {3}}, {2, 1, {1, 2}}, {2, 2, {2, 3, 4}}, {3, 1, {1, 2, 3}}, {3, 2, {2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fibers) + " fibers adding " + std::to_string(c.adds) + " times");
    LoadStoreCounter model(c.fibers, c.adds);
    const StepExplorer::Result result = StepExplorer::Explore(model, {});
    EXPECT_TRUE(result.complete) << result.fault;
    EXPECT_EQ(model.totals, c.totals);
  }
}

// Fiber 0 waits for fiber 1's flag; fiber 1 raises it and wakes whoever sleeps on it.
class FlagWait : public StepExplorer::Model {
 public:
  explicit FlagWait(bool lookAndSleepApart) : apart_(lookAndSleepApart) {}
  int Fibers() const override { return 2; }
  void Reset() override { flag_ = 0; }
  void Run(int fiber) override {
    if (fiber == 1) {
      StepExplorer::Act("raise", &flag_, [this] { return flag_ = 1; });
      StepExplorer::Act("wake", &flag_, [this] {
        StepExplorer::Wake(&flag_);
        return 0u;
      });
      return;
    }
    for (;;) {
      const std::uint32_t seen = StepExplorer::Act("look", &flag_, [this] { return flag_; });
      if (seen) return;
      StepExplorer::Act("sleep", &flag_, [&]() -> std::uint32_t {
        if (!apart_ && flag_ != seen) return 0;  // in one step with the look: the flag is still down
        StepExplorer::Sleep(&flag_);
        return 1;
      });
    }
  }
  std::uint64_t SharedState() const override { return flag_; }
  std::string AtEnd(const std::vector<int>& asleep) override {
    return asleep.empty() ? "" : "fiber " + std::to_string(asleep[0]) + " asleep for ever";
  }
  std::string Name(const void*) const override { return "flag"; }

 private:
  const bool apart_;
  std::uint32_t flag_ = 0;
};

TEST(StepExplorer, FindsTheWakeMissedBetweenALookAndASleep) {
  FlagWait apart(true);
  const StepExplorer::Result missed = StepExplorer::Explore(apart, {});
  EXPECT_FALSE(missed.complete);
  EXPECT_NE(missed.fault.find("fiber 0 asleep for ever"), std::string::npos) << missed.fault;

  FlagWait together(false);
  const StepExplorer::Result kept = StepExplorer::Explore(together, {});
  EXPECT_TRUE(kept.complete) << kept.fault;
  EXPECT_EQ(kept.fault, "");
}

}  // namespace
