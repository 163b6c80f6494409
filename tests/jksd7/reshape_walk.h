// One thread reshapes a subtree that two containers share while others move through it the way the
// control's reference does (model/ref_trail.h): a move resolves only the part of its path past the
// nearest node it knows, and trusts the answer when the reshape epoch read afterwards is the one
// read before it learnt what it knows; else it resolves the whole path from the root.
//
// The reshaper runs a fixed cycle of changes, one library call each, so the tree is always in one of
// the cycle's states; before the threads start, every path the movers can take is resolved whole in
// every state. Each landing (a node, or none) must then be what its whole path names in one of the
// states the tree passed through while the move ran. Framework-free: the ThreadSanitizer stress runs
// it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/protocol.h"
#include "jksd7/library.h"
#include "tests/jksd7/library_calls.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {

struct ReshapeWalkResult {
  std::string problem;        // the first wrong landing or failed call; empty when all held
  std::int64_t moves = 0;     // landings checked
  std::int64_t trusted = 0;   // answers taken from a known node, confirmed by the epoch
  std::int64_t restarts = 0;  // moves whose epoch had moved on: resolved whole from the root
  std::int64_t reshapes = 0;
};

namespace reshape_walk {

// Segments the movers' paths are made of, up to kDepth of them: ids of the root's children and of
// the shared subtree's members (wide: found through its id index), positions, and an id's k-th.
inline constexpr const char* kSegments[] = {"10", "20", "100", "X=0", "X=2", "2", "4,X=1", "200"};
inline constexpr int kSegmentCount = sizeof kSegments / sizeof kSegments[0];
inline constexpr int kDepth = 4;
inline constexpr int kWideItems = 20;

inline std::string Text(const std::vector<int>& segments, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < segments.size(); ++i) {
    if (!text.empty()) text += '/';
    text += kSegments[segments[i]];
  }
  return text;
}

inline NodeHandle Create(std::int32_t type, std::int32_t id) {
  jk::NodeRecord r = Record(type, 0, 0, nullptr, id);
  return Call(jk::OP_NODE_CREATE, &r) == 1 ? r.handle : 0;
}
inline std::int32_t Insert(std::uint32_t opcode, NodeHandle into, NodeHandle item, std::int32_t index) {
  jk::PositionRecord r{into, index < 0 ? jk::POS_APPEND : jk::POS_INDEX, 0, index < 0 ? 0 : index, 0, item};
  return Call(opcode, &r);
}
inline std::int32_t SetId(NodeHandle h, std::int32_t id) {
  jk::IdRecord r{h, id, 0};
  return Call(jk::OP_NODE_SET_ID, &r);
}
inline std::int32_t RemoveAt(NodeHandle from, std::int32_t index) {
  jk::PositionRecord r{from, jk::POS_INDEX, 0, index, 0, 0};
  return Call(jk::OP_ITEM_REMOVE, &r);
}
// The node `path` names from `from`, with a reference; 0 for none (the error is then ESRCH).
inline NodeHandle Resolve(NodeHandle from, const std::string& path, bool* refusedOtherwise) {
  jk::PathRecord r{from, path.c_str(), 0};
  if (Call(jk::OP_PATH_RESOLVE, &r) == 1) return r.target;
  jk::ErrorRecord e{};
  if (Call(jk::OP_LAST_ERROR, &e) != 1 || e.code != jk::JK_ESRCH) *refusedOtherwise = true;
  return 0;
}
inline std::uint64_t Epoch() {
  std::uint64_t epoch = 0;
  Call(jk::OP_PATH_EPOCH, &epoch);
  return epoch;
}

// root (list, id 0): children A (list, id 10), B (id 20), C (id 30).
// A: items a0 (id 5), a1 (id 2); child S.  B: child S.  S (list, id 100): kWideItems items of ids
// 1..4 in turn, the first of which has children of ids 2 and 4; child T (list, id 200) with items of
// ids 1, 2, 1.
class Tree {
 public:
  bool Build() {
    root_ = Keep(Create(jk::NT_LIST, 0));
    a_ = Keep(Create(jk::NT_LIST, 10));
    const NodeHandle b = Keep(Create(jk::NT_EMPTY, 20));
    const NodeHandle c = Keep(Create(jk::NT_EMPTY, 30));
    s_ = Keep(Create(jk::NT_LIST, 100));
    t_ = Keep(Create(jk::NT_LIST, 200));
    extra_ = Keep(Create(jk::NT_EMPTY, 2));
    front_ = Keep(Create(jk::NT_EMPTY, 4));
    bool ok = root_ && a_ && b && c && s_ && t_ && extra_ && front_;
    for (NodeHandle child : {a_, b, c}) ok = ok && Insert(jk::OP_CHILD_INSERT, root_, child, -1) == 1;
    for (std::int32_t id : {5, 2})
      ok = ok && Insert(jk::OP_ITEM_INSERT, a_, Keep(Create(jk::NT_EMPTY, id)), -1) == 1;
    ok = ok && Insert(jk::OP_CHILD_INSERT, a_, s_, -1) == 1 && Insert(jk::OP_CHILD_INSERT, b, s_, -1) == 1;
    for (int i = 0; i < kWideItems; ++i) {
      const NodeHandle item = Keep(Create(jk::NT_EMPTY, 1 + i % 4));
      wide_.push_back(item);
      ok = ok && Insert(jk::OP_ITEM_INSERT, s_, item, -1) == 1;
    }
    for (std::int32_t id : {2, 4})
      ok = ok && Insert(jk::OP_CHILD_INSERT, wide_[0], Keep(Create(jk::NT_EMPTY, id)), -1) == 1;
    ok = ok && Insert(jk::OP_CHILD_INSERT, s_, t_, -1) == 1;
    for (std::int32_t id : {1, 2, 1}) {
      const NodeHandle item = Keep(Create(jk::NT_EMPTY, id));
      tItems_.push_back(item);
      ok = ok && Insert(jk::OP_ITEM_INSERT, t_, item, -1) == 1;
    }
    return ok;
  }

  // The cycle of changes, each one call; after kSteps of them the tree is as built.
  static constexpr int kSteps = 10;
  bool Step(int k) {
    switch (k % kSteps) {
      case 0:
        return SetId(wide_[3], 2) == 1;  // an id inside the indexed subtree
      case 1:
        return Insert(jk::OP_CHILD_INSERT, s_, extra_, 0) == 1;  // a child before the others
      case 2:
        return SetId(a_, 20) == 1;  // two children of the root with id 20: A comes first
      case 3:
        return Insert(jk::OP_ITEM_INSERT, s_, front_, 0) == 1;  // every item one place on
      case 4:
        return RemoveAt(s_, 0) == 1;
      case 5:
        return SetId(a_, 10) == 1;
      case 6:
        return RemoveAt(s_, kWideItems) == 1;  // the child inserted first
      case 7:
        return SetId(wide_[3], 4) == 1;
      case 8: {  // T's items assigned away
        jk::NodeRecord r = Record(jk::NT_LIST, 0, 0, nullptr, 200);
        r.handle = t_;
        return Call(jk::OP_NODE_ASSIGN, &r) == 1;
      }
      default: {  // and appended again: no reshape, paths that named nothing name them again
        std::vector<NodeHandle> items = tItems_;
        jk::ItemsRecord r{};
        r.list = t_;
        r.count = static_cast<std::int32_t>(items.size());
        r.items = items.data();
        return Call(jk::OP_ITEMS_APPEND, &r) == 1;
      }
    }
  }

  NodeHandle Root() const { return root_; }

  bool Release() {
    bool ok = true;
    for (NodeHandle h : owned_) ok = jksd7test::Release(h) == 1 && ok;
    owned_.clear();
    return ok;
  }

 private:
  NodeHandle Keep(NodeHandle h) {
    if (h) owned_.push_back(h);
    return h;
  }

  NodeHandle root_ = 0, a_ = 0, s_ = 0, t_ = 0, extra_ = 0, front_ = 0;
  std::vector<NodeHandle> wide_, tItems_, owned_;
};

// What every path names in each state of the cycle: resolved whole, one call each.
class Answers {
 public:
  bool Learn(Tree& tree) {
    std::vector<std::vector<int>> paths{{}};
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].size() == kDepth) continue;
      for (int s = 0; s < kSegmentCount; ++s) {
        std::vector<int> longer = paths[i];
        longer.push_back(s);
        paths.push_back(longer);
      }
    }
    bool refused = false;
    for (int state = 0; state <= Tree::kSteps; ++state) {
      for (const std::vector<int>& path : paths) {
        const std::string text = Text(path);
        const NodeHandle found = Resolve(tree.Root(), text, &refused);
        if (found && jksd7test::Release(found) != 1) return false;
        std::vector<NodeHandle>& row = byPath_[text];
        if (state < Tree::kSteps) {
          row.push_back(found);
        } else if (row[0] != found) {
          return false;  // the cycle did not come back to where it began
        }
      }
      if (state < Tree::kSteps && !tree.Step(state)) return false;
    }
    return !refused;
  }
  NodeHandle In(const std::string& path, int state) const {
    return byPath_.at(path)[static_cast<std::size_t>(state % Tree::kSteps)];
  }

 private:
  std::unordered_map<std::string, std::vector<NodeHandle>> byPath_;
};

// A walker with what it knows of its path: for some prefix lengths (in segments) the node that
// prefix names, learnt at `epoch_`. It owns a reference on each known node.
class Walker {
 public:
  Walker(const Tree& tree, const Answers& answers, const std::atomic<std::int64_t>& steps, int seed)
      : tree_(tree),
        answers_(answers),
        steps_(steps),
        rng_(Xorshift::Seeded(static_cast<std::uint32_t>(seed))) {}
  ~Walker() { Forget(); }

  // After each landing the walker waits while the walkers are more than a few landings a change
  // ahead of the reshaper (as long as it runs), so changes keep falling among the moves however the
  // threads are scheduled.
  void Run(int moves, ReshapeWalkResult* result, std::atomic<std::int64_t>* done,
           const std::atomic<bool>& reshaping) {
    for (int i = 0; i < moves && problem_.empty(); ++i) {
      std::vector<int> next = path_;
      const std::uint32_t kind = rng_.Below(8);
      if (kind == 0) {  // a new path from outside: nothing is known
        Forget();
        next.assign(1 + rng_.Below(kDepth), 0);
        for (int& s : next) s = static_cast<int>(rng_.Below(kSegmentCount));
      } else if ((kind < 4 && next.size() < kDepth) || next.empty()) {
        next.push_back(static_cast<int>(rng_.Below(kSegmentCount)));  // down
      } else if (kind < 6) {
        next.pop_back();  // up
      } else {
        next.back() = static_cast<int>(rng_.Below(kSegmentCount));  // a sibling
      }
      Move(next);
      const std::int64_t landed = done->fetch_add(1, std::memory_order_relaxed) + 1;
      while (reshaping.load() && landed > 4 * steps_.load(std::memory_order_relaxed) + 8)
        std::this_thread::yield();
    }
    result->moves += moves_;
    result->trusted += trusted_;
    result->restarts += restarts_;
    if (result->problem.empty()) result->problem = problem_;
  }

 private:
  struct Known {
    std::size_t segments;
    NodeHandle node;
  };

  void Move(const std::vector<int>& next) {
    const std::int64_t before = steps_.load(std::memory_order_acquire);
    std::size_t common = 0;
    while (common < path_.size() && common < next.size() && path_[common] == next[common]) ++common;
    while (!known_.empty() && known_.back().segments > common) DropLast();
    bool refused = false;
    NodeHandle landed = 0;
    bool learnt = false;  // landed is a new node to know, with a reference of its own
    bool answered = false;
    if (hasEpoch_) {
      const Known from = known_.empty() ? Known{0, tree_.Root()} : known_.back();
      // A known node of the whole path is the answer itself: nothing to resolve.
      const bool resolves = from.segments < next.size();
      const NodeHandle found = resolves ? Resolve(from.node, Text(next, from.segments), &refused) : from.node;
      if (Epoch() == epoch_) {
        landed = found;
        learnt = resolves;
        answered = true;
        ++trusted_;
      } else {
        if (resolves && found) jksd7test::Release(found);
        ++restarts_;
      }
    }
    if (!answered) {
      Forget();
      epoch_ = Epoch();
      hasEpoch_ = true;
      landed = Resolve(tree_.Root(), Text(next), &refused);
      learnt = true;
    }
    const std::int64_t after = steps_.load(std::memory_order_acquire);
    ++moves_;
    if (refused) {
      Fail("a resolution was refused with an error other than ESRCH", next);
      return;
    }
    // The states from the one the move began in to the one a change in flight leads to.
    bool matches = after - before + 1 >= Tree::kSteps;
    for (std::int64_t s = before; !matches && s <= after + 1; ++s)
      matches = answers_.In(Text(next), static_cast<int>(s % Tree::kSteps)) == landed;
    if (!matches) {
      Fail("a move landed where its whole path never named (states " + std::to_string(before % Tree::kSteps) +
               " to " + std::to_string((after + 1) % Tree::kSteps) + ")",
           next);
    }
    if (!landed) return;  // a failed move keeps the path it had
    path_ = next;
    if (learnt) known_.push_back({next.size(), landed});
  }

  void DropLast() {
    if (known_.back().node) jksd7test::Release(known_.back().node);
    known_.pop_back();
  }
  void Forget() {
    while (!known_.empty()) DropLast();
    hasEpoch_ = false;
  }
  void Fail(const std::string& what, const std::vector<int>& path) {
    if (problem_.empty()) problem_ = what + ": \"" + Text(path) + "\"";
  }

  const Tree& tree_;
  const Answers& answers_;
  const std::atomic<std::int64_t>& steps_;
  Xorshift rng_;
  std::vector<int> path_;
  std::vector<Known> known_;  // ascending by length, all prefixes of path_
  std::uint64_t epoch_ = 0;
  bool hasEpoch_ = false;
  std::int64_t moves_ = 0, trusted_ = 0, restarts_ = 0;
  std::string problem_;
};

}  // namespace reshape_walk

// `walkers` threads of `moves` moves each beside one reshaper, which makes its next change only
// after some walker has landed since its last one, so that changes fall inside moves.
inline ReshapeWalkResult RunReshapeWalk(int walkers, int moves) {
  using namespace reshape_walk;
  ReshapeWalkResult result;
  Tree tree;
  Answers answers;
  if (!tree.Build() || !answers.Learn(tree)) {
    result.problem = "the tree or its answers could not be made";
    tree.Release();
    return result;
  }
  std::atomic<std::int64_t> steps{0}, landed{0};
  std::atomic<int> running{walkers};
  std::atomic<bool> reshaping{true};
  std::vector<ReshapeWalkResult> parts(static_cast<std::size_t>(walkers));
  std::vector<std::thread> threads;
  for (int w = 0; w < walkers; ++w) {
    threads.emplace_back([&, w] {
      {
        Walker walker(tree, answers, steps, 0x5EED + w);
        walker.Run(moves, &parts[static_cast<std::size_t>(w)], &landed, reshaping);
      }
      running.fetch_sub(1);
    });
  }
  bool stepped = true;
  Xorshift gaps = Xorshift::Seeded(0x6A95);
  // Runs until the walkers are done and the cycle is whole again. Between changes, 0 to 3 landings:
  // some moves see changes made one after another, some none.
  for (std::int64_t k = 0; stepped && (running.load() > 0 || k % Tree::kSteps != 0); ++k) {
    const std::int64_t until = landed.load(std::memory_order_relaxed) + gaps.Below(4);
    // Not beyond the point where the walkers wait for the next change.
    while (running.load() > 0 && landed.load(std::memory_order_relaxed) < until &&
           landed.load(std::memory_order_relaxed) <= 4 * k + 8)
      std::this_thread::yield();
    stepped = tree.Step(static_cast<int>(k));
    steps.store(k + 1, std::memory_order_release);
    ++result.reshapes;
  }
  reshaping = false;
  for (std::thread& t : threads) t.join();
  if (!stepped) result.problem = "a change of the cycle was refused";
  for (const ReshapeWalkResult& part : parts) {
    result.moves += part.moves;
    result.trusted += part.trusted;
    result.restarts += part.restarts;
    if (result.problem.empty()) result.problem = part.problem;
  }
  if (!tree.Release() && result.problem.empty()) result.problem = "the tree's nodes could not be given back";
  return result;
}

}  // namespace jksd7test
