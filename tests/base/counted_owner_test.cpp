// The counted owner template against a ledger of references: every reference taken over is given
// back exactly once, equal values are references of their own, and a run goes back in one call.
#include "base/counted_owner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace jk {
namespace {

// What the traits were asked: the references counted per value, and each Release call as the run of
// values it gave back.
struct Ledger {
  std::map<int, int> references;
  std::vector<std::vector<int>> releases;
  int addRefs = 0;
  // Called by each Release before it counts: lets a test see the owner while a reference goes.
  void (*onRelease)(int value) = nullptr;
};
Ledger ledger;

struct CountedTraits {
  using Type = int;
  static constexpr int Invalid() { return 0; }
  static bool IsValid(int v) { return v != 0; }
  static void AddRef(int v) {
    ++ledger.addRefs;
    ++ledger.references[v];
  }
  static void Release(const int* values, std::int32_t count) {
    ledger.releases.emplace_back(values, values + count);
    for (std::int32_t i = 0; i < count; ++i) {
      if (ledger.onRelease) ledger.onRelease(values[i]);
      --ledger.references[values[i]];
    }
  }
};

// Traits without AddRef: an owner that cannot be copied (as node references).
struct MoveOnlyTraits {
  using Type = int;
  static constexpr int Invalid() { return 0; }
  static bool IsValid(int v) { return v != 0; }
  static void Release(const int* values, std::int32_t count) { CountedTraits::Release(values, count); }
};

using Single = CountedOwner<CountedTraits>;
using MoveOnly = CountedOwner<MoveOnlyTraits>;
using RunOf4 = CountedOwner<MoveOnlyTraits, 4>;

static_assert(sizeof(Single) == sizeof(int), "one reference is held in the value alone");
static_assert(std::is_copy_constructible_v<Single> && std::is_copy_assignable_v<Single>);
static_assert(!std::is_copy_constructible_v<MoveOnly> && !std::is_copy_assignable_v<MoveOnly>);
static_assert(std::is_nothrow_move_constructible_v<MoveOnly> && std::is_nothrow_move_assignable_v<MoveOnly>);
static_assert(!std::is_copy_constructible_v<RunOf4> && !std::is_move_constructible_v<RunOf4>);

// A reference of the caller's on v, as a library hands one out.
int Adopted(int v) {
  ++ledger.references[v];
  return v;
}

class CountedOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ledger = Ledger{}; }
  // Every reference handed out was given back, and none twice.
  void TearDown() override {
    for (const auto& [value, count] : ledger.references)
      EXPECT_EQ(count, 0) << "references left on " << value;
  }
  int Held(int v) { return ledger.references[v]; }
};

TEST_F(CountedOwnerTest, GivesBackWhatItTookOverOnceWhenItGoes) {
  {
    Single owner(Adopted(7));
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.Get(), 7);
    EXPECT_EQ(owner.size(), 1);
    EXPECT_EQ(Held(7), 1);
    EXPECT_TRUE(ledger.releases.empty());
  }
  EXPECT_EQ(ledger.releases, (std::vector<std::vector<int>>{{7}}));
  Single empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.size(), 0);
  empty.Reset();
  EXPECT_EQ(ledger.releases.size(), 1u) << "nothing held, nothing given back";
}

// The value already held, taken over again (a container handing its site once more), is a second
// reference: the first goes, the second stays.
TEST_F(CountedOwnerTest, TheSameValueTakenOverAgainIsAReferenceOfItsOwn) {
  Single owner;
  for (int round = 1; round <= 3; ++round) {
    owner.Reset(Adopted(5));
    EXPECT_EQ(Held(5), 1) << "round " << round;
  }
  EXPECT_EQ(ledger.releases, (std::vector<std::vector<int>>{{5}, {5}}));
  owner = Single(Adopted(5));
  EXPECT_EQ(Held(5), 1);
  owner.Reset();
  EXPECT_EQ(Held(5), 0);
  EXPECT_FALSE(owner);
}

TEST_F(CountedOwnerTest, HoldsTheNewValueBeforeTheOldOneGoes) {
  static Single* watched = nullptr;
  static std::vector<int> seen;
  seen.clear();
  Single owner(Adopted(1));
  watched = &owner;
  ledger.onRelease = [](int) { seen.push_back(watched->Get()); };
  owner.Reset(Adopted(2));
  owner = Single(Adopted(3));
  owner.Reset();
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 0}));
  ledger.onRelease = nullptr;
}

TEST_F(CountedOwnerTest, ACopyHoldsAReferenceOfItsOwn) {
  Single first(Adopted(4));
  {
    Single second(first);
    EXPECT_EQ(second.Get(), 4);
    EXPECT_EQ(Held(4), 2);
    Single third;
    third = second;
    EXPECT_EQ(Held(4), 3);
    const Single& same = third;
    third = same;
    EXPECT_EQ(Held(4), 3) << "assigned to itself: one taken, one given back";
  }
  EXPECT_EQ(Held(4), 1);
  const Single none;
  Single copy(none);
  EXPECT_FALSE(copy);
  EXPECT_EQ(ledger.addRefs, 3) << "no reference added for an empty owner";
}

TEST_F(CountedOwnerTest, MovesDetachesAndPutsHandOverWithoutCalls) {
  MoveOnly first(Adopted(6));
  MoveOnly second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.Get(), 6);
  MoveOnly& alias = second;
  second = std::move(alias);
  EXPECT_EQ(second.Get(), 6) << "moved to itself, it keeps its reference";
  EXPECT_TRUE(ledger.releases.empty());

  const int handed = second.Detach();
  EXPECT_EQ(handed, 6);
  EXPECT_FALSE(second);
  EXPECT_TRUE(ledger.releases.empty()) << "the caller owns it now";
  second.Reset(handed);

  // An out parameter: what is held goes first, then the storage takes the new reference.
  int* out = second.Put();
  EXPECT_EQ(ledger.releases, (std::vector<std::vector<int>>{{6}}));
  EXPECT_EQ(*out, 0);
  *out = Adopted(8);
  EXPECT_EQ(second.Get(), 8);
}

TEST_F(CountedOwnerTest, ARunIsFilledReadAndGivenBackInOneCall) {
  {
    RunOf4 run;
    EXPECT_EQ(run.size(), 0);
    EXPECT_FALSE(run);
    run.Add(Adopted(1));
    run.Add(Adopted(1));
    run.Add(Adopted(2));
    EXPECT_EQ(run.size(), 3);
    EXPECT_FALSE(run.full());
    run.Add(Adopted(3));
    EXPECT_TRUE(run.full());
    EXPECT_EQ(run[0], 1);
    EXPECT_EQ(run[3], 3);
    EXPECT_EQ(std::vector<int>(run.data(), run.data() + run.size()), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(Held(1), 2) << "the same value twice in a run is two references";
    run.Reset();
    EXPECT_EQ(run.size(), 0);
    EXPECT_EQ(ledger.releases, (std::vector<std::vector<int>>{{1, 1, 2, 3}}));
    run.Reset();
    EXPECT_EQ(ledger.releases.size(), 1u) << "an empty run makes no call";
    run.Add(Adopted(9));
  }
  EXPECT_EQ(ledger.releases.back(), std::vector<int>{9}) << "what a run holds goes with it";
}

TEST_F(CountedOwnerTest, ARefillGivesBackTheRunFirstAndKeepsWhatTheFillWrote) {
  RunOf4 run;
  run.Add(Adopted(1));
  std::int32_t offered = 0;
  EXPECT_TRUE(run.Refill([&](int* storage, std::int32_t capacity) -> std::optional<std::int32_t> {
    EXPECT_EQ(ledger.releases, (std::vector<std::vector<int>>{{1}})) << "given back before the fill";
    offered = capacity;
    storage[0] = Adopted(4);
    storage[1] = Adopted(5);
    return 2;
  }));
  EXPECT_EQ(offered, 4);
  EXPECT_EQ(run.size(), 2);
  EXPECT_EQ(run[1], 5);

  EXPECT_FALSE(run.Refill([](int*, std::int32_t) -> std::optional<std::int32_t> { return std::nullopt; }));
  EXPECT_EQ(run.size(), 0) << "a refused fill leaves the run empty";
  EXPECT_EQ(ledger.releases.back(), (std::vector<int>{4, 5}));
}

#if JK_CHECKS_ON
// Misuse of a run stops a checked build at the misuse, before a reference is lost or an invalid one
// is given back. Each statement runs in a child process; the parent's run goes as usual.
TEST_F(CountedOwnerTest, ARunStopsAtMisuseInCheckedBuilds) {
  RunOf4 run;
  EXPECT_DEATH(run.Add(0), "check failed");
  for (int v = 1; v <= 4; ++v) run.Add(Adopted(v));
  EXPECT_DEATH(run.Add(5), "check failed");
  EXPECT_DEATH(static_cast<void>(run[4]), "check failed");
  EXPECT_DEATH(static_cast<void>(run[-1]), "check failed");
  EXPECT_DEATH(
      run.Refill([](int*, std::int32_t capacity) -> std::optional<std::int32_t> { return capacity + 1; }),
      "check failed");
  EXPECT_DEATH(run.Refill([](int* storage, std::int32_t) -> std::optional<std::int32_t> {
    storage[0] = 0;
    return 1;
  }),
               "check failed");
  EXPECT_EQ(run.size(), 4) << "the parent's run is as it was";
  EXPECT_EQ(run[3], 4);
}
#endif

}  // namespace
}  // namespace jk
