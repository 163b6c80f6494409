// The counted B-tree on its own: after every change its structure verifies (fill, counts, parent
// links, the leaf chain, the last leaf) and it holds exactly what a plain array given the same
// changes holds, in order, and every entry's leaf (as its observer was last told) holds it at the
// position the tree's counts give. Small node sizes make trees many levels deep from a few hundred
// entries; the library's own size is run as well. Verify itself is shown to find trees broken on
// purpose, and removals where there is nothing to remove are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "jksd7/members_sequence.h"
#include "jksd7/members_tree.h"
#include "tests/jksd7/verified.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7 {

// Breaks one invariant of a sound tree of at least two levels, each as a fault in the tree's own
// code would, keeping the rest consistent where it can, so that Verify must name that one.
struct CountedTreeTamper {
  template <typename Tree>
  static void MiscountFirstChild(Tree& t) {
    ++Inner(t)->counts[0];
  }
  template <typename Tree>
  static void OrphanFirstChild(Tree& t) {
    Inner(t)->children[0]->parent = nullptr;
  }
  template <typename Tree>
  static void PointLastAtFirstLeaf(Tree& t) {
    t.last_ = t.First();
  }
  template <typename Tree>
  static void LinkLastLeafOnward(Tree& t) {
    t.last_->next = t.First();
  }
  template <typename Tree>
  static void CutTheLeafChain(Tree& t) {
    t.First()->next = nullptr;
  }
  template <typename Tree>
  static void MiscountSize(Tree& t) {
    ++t.size_;
  }
  // The first leaf keeps one entry; its counts up to the root and the size follow, so only the fill
  // is wrong.
  template <typename Tree>
  static void UnderfillFirstLeaf(Tree& t) {
    auto* leaf = t.First();
    const std::uint32_t lost = leaf->size - 1;
    leaf->size = 1;
    for (auto* in = leaf->parent; in; in = in->parent) in->counts[0] -= lost;
    t.size_ -= lost;
  }

 private:
  template <typename Tree>
  static auto* Inner(Tree& t) {
    EXPECT_FALSE(t.root_->leaf) << "a tree of two levels at least";
    return static_cast<typename Tree::Inner*>(t.root_);
  }
};

}  // namespace jksd7

namespace {

using jksd7::CountedTree;
using jksd7test::Verified;

// Remembers where each entry was last placed.
struct Places : jksd7::TreeObserver<std::uint32_t> {
  std::unordered_map<std::uint32_t, const void*> leafOf;
  void Placed(const std::uint32_t& entry, const void* leaf) override { leafOf[entry] = leaf; }
};

template <typename Tree>
void ExpectAgrees(const Tree& tree, const std::vector<std::uint32_t>& model, const Places& places,
                  const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(tree.Size(), model.size());
  std::size_t p = 0;
  for (auto c = tree.Begin(); !c.Done(); c.Next(), ++p) {
    ASSERT_LT(p, model.size());
    ASSERT_EQ(*c, model[p]) << "walked to " << p;
  }
  ASSERT_EQ(p, model.size());
  // Walks that start anywhere, across leaves, to the end.
  for (std::size_t from = 0; from <= model.size(); from += 1 + model.size() / 7) {
    std::size_t q = from;
    for (auto c = tree.CursorAt(from); !c.Done(); c.Next(), ++q) ASSERT_EQ(*c, model[q]) << "from " << from;
    ASSERT_EQ(q, model.size()) << "from " << from;
  }
  EXPECT_TRUE(tree.CursorAt(model.size()).Done());
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(tree.At(i), model[i]) << "at " << i;
    const auto found = places.leafOf.find(model[i]);
    ASSERT_NE(found, places.leafOf.end()) << "entry " << model[i] << " was never placed";
    std::size_t slot = 0;
    for (std::uint32_t e : Tree::EntriesOf(found->second)) {
      if (e == model[i]) break;
      ++slot;
    }
    ASSERT_EQ(tree.OffsetOf(found->second) + slot, i) << "entry " << model[i];
  }
}

// Random runs: appends and removals at the end (a queue and a stack), edits at the front and
// anywhere, growing past several levels and shrinking back to nothing.
template <std::uint32_t Cap>
void RandomRun(int steps, std::uint32_t grow, std::uint64_t seed) {
  CountedTree<std::uint32_t, Cap, Cap> tree;
  Places places;
  tree.SetObserver(&places);
  std::vector<std::uint32_t> model;
  jksd7test::Xorshift rng{seed};
  std::uint32_t nextValue = 1;  // every entry distinct, so its place can be followed
  for (int step = 0; step < steps; ++step) {
    const std::uint32_t n = static_cast<std::uint32_t>(model.size());
    // Grow for the first half, shrink for the second.
    const bool growing = step < steps / 2;
    const std::uint32_t choice = rng.Below(10);
    if (n == 0 || (growing ? choice < grow : choice < 10 - grow)) {
      const std::uint32_t kind = rng.Below(3);
      const std::uint32_t at = kind == 0 ? n : kind == 1 ? 0 : rng.Below(n + 1);
      const std::uint32_t v = nextValue++;
      if (at == n && rng.Below(2)) {
        tree.PushBack(v);
      } else {
        tree.Insert(at, v);
      }
      model.insert(model.begin() + at, v);
    } else {
      const std::uint32_t kind = rng.Below(3);
      const std::uint32_t at = kind == 0 ? n - 1 : kind == 1 ? 0 : rng.Below(n);
      places.leafOf.erase(model[at]);
      if (at == n - 1 && rng.Below(2)) {
        ASSERT_TRUE(tree.PopBack()) << "step " << step;
      } else {
        ASSERT_TRUE(tree.Erase(at)) << "step " << step;
      }
      model.erase(model.begin() + at);
    }
    ASSERT_TRUE(Verified(tree.Verify())) << "step " << step;
    ASSERT_EQ(tree.Size(), model.size()) << "step " << step;
    if (step % 53 == 0) ExpectAgrees(tree, model, places, "step " + std::to_string(step));
    if (testing::Test::HasFatalFailure()) return;
  }
  ExpectAgrees(tree, model, places, "at the end");
}

TEST(CountedTree, AgreesWithAnArrayThroughRandomEdits) {
  RandomRun<8>(6000, 7, 0x2545F4914F6CDD1Dull);
  RandomRun<8>(6000, 9, 0x9E3779B97F4A7C15ull);
  RandomRun<64>(40000, 8, 0x1234567887654321ull);
}

// Edits that stay at one boundary (a leaf just full, a leaf just at its least) keep the tree right.
TEST(CountedTree, EditsBackAndForthAtTheEndAndTheFront) {
  struct Case {
    const char* name;
    std::uint32_t start;
    bool atFront;
  } cases[] = {{"one leaf full", 8, false},
               {"two levels full", 64, false},
               {"three levels", 512, false},
               {"front of one leaf", 8, true},
               {"front of three levels", 512, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedTree<std::uint32_t, 8, 8> tree;
    Places places;
    tree.SetObserver(&places);
    std::vector<std::uint32_t> model;
    for (std::uint32_t i = 1; i <= c.start; ++i) {
      tree.PushBack(i);
      model.push_back(i);
    }
    std::uint32_t v = 100000;
    for (int round = 0; round < 200; ++round) {
      const int edits = 1 + round % 5;
      for (int e = 0; e < edits; ++e) {
        if (c.atFront) {
          tree.Insert(0, v);
          model.insert(model.begin(), v);
        } else {
          tree.PushBack(v);
          model.push_back(v);
        }
        ++v;
        ASSERT_TRUE(Verified(tree.Verify())) << "round " << round << ", insert " << e;
      }
      for (int e = 0; e < edits; ++e) {
        if (c.atFront) {
          places.leafOf.erase(model.front());
          ASSERT_TRUE(tree.Erase(0));
          model.erase(model.begin());
        } else {
          places.leafOf.erase(model.back());
          ASSERT_TRUE(tree.PopBack());
          model.pop_back();
        }
        ASSERT_TRUE(Verified(tree.Verify())) << "round " << round << ", removal " << e;
      }
      ExpectAgrees(tree, model, places, "round " + std::to_string(round));
      if (HasFatalFailure()) return;
    }
  }
}

// A node's members around the size where the flat array becomes a tree: the same members in the
// same order either way, through edits that cross it both ways, and after a swap.
TEST(MemberSeq, AgreesWithAnArrayAcrossTheFlatLimit) {
  jksd7::MemberSeq seq;
  std::vector<std::uint32_t> model;
  jksd7test::Xorshift rng{0x5851F42D4C957F2Dull};
  auto expectAgrees = [&](const jksd7::MemberSeq& s, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_TRUE(Verified(s.Verify()));
    ASSERT_EQ(s.size(), model.size());
    std::size_t p = 0;
    for (std::uint32_t node : s) {
      ASSERT_LT(p, model.size());
      ASSERT_EQ(node, model[p++]);
    }
    ASSERT_EQ(p, model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(s[i], model[i]) << "at " << i;
  };
  const std::uint32_t limit = jksd7::MemberSeq::kFlatLimit;
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t n = static_cast<std::uint32_t>(model.size());
    // Drift towards the limit from either side.
    const bool grow = n < limit - 8 || (n < limit + 8 && rng.Below(2));
    if (grow) {
      const std::uint32_t at = rng.Below(2) ? n : rng.Below(n + 1);
      if (at == n && rng.Below(2)) {
        seq.PushBack(static_cast<std::uint32_t>(step), 0);
      } else {
        seq.Insert(at, static_cast<std::uint32_t>(step), 0);
      }
      model.insert(model.begin() + at, static_cast<std::uint32_t>(step));
    } else {
      const std::uint32_t at = rng.Below(2) ? n - 1 : rng.Below(n);
      if (at == n - 1 && rng.Below(2)) {
        ASSERT_TRUE(seq.PopBack()) << "step " << step;
      } else {
        ASSERT_TRUE(seq.Erase(at)) << "step " << step;
      }
      model.erase(model.begin() + at);
    }
    expectAgrees(seq, "step " + std::to_string(step));
    if (HasFatalFailure()) return;
  }
  jksd7::MemberSeq other;
  other.swap(seq);
  expectAgrees(other, "swapped");
  EXPECT_EQ(seq.size(), 0u);
  EXPECT_FALSE(seq.begin() != seq.end());
}

}  // namespace

namespace {

// Verify finds each invariant broken on purpose in a tree that verified before, and names it.
TEST(CountedTree, VerifyNamesEachBrokenInvariant) {
  using Tree = CountedTree<std::uint32_t, 8, 8>;
  using Tamper = jksd7::CountedTreeTamper;
  const struct Case {
    void (*tamper)(Tree&);
    const char* broken;
  } cases[] = {
      {Tamper::MiscountFirstChild<Tree>, "a count is not the number of entries below"},
      {Tamper::OrphanFirstChild<Tree>, "a child's parent is not the node that lists it"},
      {Tamper::PointLastAtFirstLeaf<Tree>, "last_ is not the last leaf"},
      {Tamper::LinkLastLeafOnward<Tree>, "the last leaf has a next leaf"},
      {Tamper::CutTheLeafChain<Tree>, "the leaves' next links do not follow the tree's order"},
      {Tamper::MiscountSize<Tree>, "Size() is not the number of entries"},
      {Tamper::UnderfillFirstLeaf<Tree>, "a node other than the root holds fewer than kMin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    // Three levels: the root's first child is an inner node, the first leaf two below the root.
    Tree tree;
    for (std::uint32_t i = 0; i < 200; ++i) tree.Insert(i / 2, i);
    ASSERT_TRUE(Verified(tree.Verify()));
    c.tamper(tree);
    const char* broken = tree.Verify();
    ASSERT_NE(broken, nullptr);
    EXPECT_STREQ(broken, c.broken);
  }
}

// Removing where there is nothing is refused, and leaves the tree or sequence as it was: empty
// from the start, emptied again, and past the end of one that holds members (flat and as a tree).
TEST(CountedTree, RemovalsWithNothingToRemoveAreRefused) {
  CountedTree<std::uint32_t, 8, 8> tree;
  EXPECT_FALSE(tree.PopBack());
  EXPECT_FALSE(tree.Erase(0));
  EXPECT_EQ(tree.Size(), 0u);
  for (std::uint32_t i = 0; i < 100; ++i) tree.PushBack(i);
  EXPECT_FALSE(tree.Erase(100));
  EXPECT_EQ(tree.Size(), 100u);
  EXPECT_EQ(tree.At(99), 99u);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(tree.PopBack()) << i;
  EXPECT_FALSE(tree.PopBack());
  EXPECT_FALSE(tree.Erase(0));
  EXPECT_EQ(tree.Size(), 0u);
  EXPECT_TRUE(tree.Begin().Done());
  EXPECT_TRUE(Verified(tree.Verify()));
  tree.PushBack(7);
  EXPECT_EQ(tree.Size(), 1u);
  EXPECT_EQ(tree.At(0), 7u);
}

TEST(MemberSeq, RemovalsWithNothingToRemoveAreRefused) {
  for (const std::uint32_t members : {0u, 3u, jksd7::MemberSeq::kFlatLimit + 5}) {
    SCOPED_TRACE(members);
    jksd7::MemberSeq seq;
    for (std::uint32_t i = 0; i < members; ++i) seq.PushBack(i, 0);
    EXPECT_FALSE(seq.Erase(members));
    EXPECT_EQ(seq.size(), members);
    for (std::uint32_t i = 0; i < members; ++i) ASSERT_TRUE(seq.PopBack()) << i;
    EXPECT_FALSE(seq.PopBack());
    EXPECT_FALSE(seq.Erase(0));
    EXPECT_EQ(seq.size(), 0u);
    EXPECT_TRUE(seq.empty());
    EXPECT_FALSE(seq.begin() != seq.end());
    EXPECT_TRUE(Verified(seq.Verify()));
    seq.PushBack(42, 0);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0], 42u);
  }
}

#if JK_CHECKS_ON
// Reading or inserting past the end stops a checked build at the call.
TEST(CountedTree, ReadsAndInsertsPastTheEndStopInCheckedBuilds) {
  CountedTree<std::uint32_t, 8, 8> tree;
  EXPECT_DEATH(static_cast<void>(tree.At(0)), "check failed: position < size_");
  for (std::uint32_t i = 0; i < 20; ++i) tree.PushBack(i);
  EXPECT_DEATH(static_cast<void>(tree.At(20)), "check failed: position < size_");
  EXPECT_DEATH(tree.Insert(21, 0), "check failed: position <= size_");
  jksd7::MemberSeq seq;
  seq.PushBack(1, 0);
  EXPECT_DEATH(static_cast<void>(seq[1]), "check failed: position < size_");
  EXPECT_DEATH(seq.Insert(2, 5, 0), "check failed: position <= size_");
  EXPECT_EQ(tree.Size(), 20u);
  EXPECT_EQ(seq.size(), 1u);
}
#endif

// A swap between a flat sequence and a tree moves each whole, both ways.
TEST(MemberSeq, SwapsAFlatSequenceWithATree) {
  jksd7::MemberSeq flat, tree;
  for (std::uint32_t i = 0; i < 3; ++i) flat.PushBack(i, 0);
  for (std::uint32_t i = 0; i < jksd7::MemberSeq::kFlatLimit + 10; ++i) tree.PushBack(1000 + i, 0);
  ASSERT_NE(tree.tree(), nullptr);
  auto expectMembers = [](const jksd7::MemberSeq& s, std::uint32_t first, std::size_t count) {
    ASSERT_TRUE(Verified(s.Verify()));
    ASSERT_EQ(s.size(), count);
    std::uint32_t next = first;
    for (std::uint32_t node : s) EXPECT_EQ(node, next++);
    EXPECT_EQ(next, first + count);
  };
  flat.swap(tree);
  EXPECT_NE(flat.tree(), nullptr);
  EXPECT_EQ(tree.tree(), nullptr);
  expectMembers(flat, 1000, jksd7::MemberSeq::kFlatLimit + 10);
  expectMembers(tree, 0, 3);
  tree.swap(flat);
  expectMembers(tree, 1000, jksd7::MemberSeq::kFlatLimit + 10);
  expectMembers(flat, 0, 3);
}

}  // namespace
