// The counted B-tree on its own: after every change it holds exactly what a plain array given the
// same changes holds, in order, and every entry's leaf (as its observer was last told) holds it at
// the position the tree's counts give. Small node sizes make trees many levels deep from a few
// hundred entries; the library's own size is run as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "jksd7/members_sequence.h"
#include "jksd7/members_tree.h"
#include "tests/jksd7/xorshift.h"

namespace {

using jksd7::CountedTree;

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
        tree.PopBack();
      } else {
        tree.Erase(at);
      }
      model.erase(model.begin() + at);
    }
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
      }
      for (int e = 0; e < edits; ++e) {
        if (c.atFront) {
          places.leafOf.erase(model.front());
          tree.Erase(0);
          model.erase(model.begin());
        } else {
          places.leafOf.erase(model.back());
          tree.PopBack();
          model.pop_back();
        }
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
        seq.PopBack();
      } else {
        seq.Erase(at);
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
