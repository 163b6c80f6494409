// A sequence in a counted B-tree: entries sit in leaves of up to LeafCap, and each inner node knows
// how many entries lie below each of its children but the last (whose count is what is left of
// the node's own). So reaching, inserting and erasing at any position cost O(log n), and appending
// or removing the last entry, which goes through last children only, touches no count at all: the
// last leaf is kept at hand and those cost O(1) (amortised: a leaf splits or merges only after a
// quarter of its capacity of such calls).
//
// Entries that must be found again wherever they move (a member's place in an id index) are told
// to the observer whenever they land in a leaf other than the one they were in; a leaf's address
// and its entries then give an entry's position (OffsetOf).
//
// Every insert allocates all the nodes it may need before it changes anything: std::bad_alloc
// leaves the tree as it was. Erases never allocate; an erase where there is no entry is refused.
//
// What holds between calls, which Verify checks: every node but the root holds at least kMin and
// at most its capacity of entries or children, an inner root at least two; all leaves lie at one
// depth, linked in order by `next`, the last of them `last_`; each child's parent is the node that
// lists it, the root has none; each count is the number of entries below its child, and Size() is
// the number of entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "base/jk_assert.h"

namespace jksd7 {

// Tests reach into a tree through this, to break it on purpose and see Verify tell.
struct CountedTreeTamper;

template <typename T>
class TreeObserver {
 public:
  virtual void Placed(const T& entry, const void* leaf) = 0;

 protected:
  ~TreeObserver() = default;
};

template <typename T, std::uint32_t LeafCap = 64, std::uint32_t InnerCap = 64>
class CountedTree {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(LeafCap >= 8 && InnerCap >= 8, "every node but the root keeps two entries at least");
  struct Leaf;

 public:
  CountedTree() : root_(new Leaf), last_(static_cast<Leaf*>(root_)) {}
  ~CountedTree() { Free(root_); }
  CountedTree(const CountedTree&) = delete;
  CountedTree& operator=(const CountedTree&) = delete;

  std::size_t Size() const { return size_; }

  const T& At(std::size_t position) const { return const_cast<CountedTree*>(this)->At(position); }
  T& At(std::size_t position) {
    JK_ASSERT(position < size_);
    const std::size_t tail = size_ - last_->size;
    if (position >= tail) return last_->items[position - tail];
    Base* n = root_;
    while (!n->leaf) n = ChildFor(static_cast<Inner*>(n), &position);
    return static_cast<Leaf*>(n)->items[position];
  }

  void PushBack(const T& value) {
    if (last_->size < LeafCap) {
      last_->items[last_->size++] = value;
      ++size_;
      Tell(value, last_);
      return;
    }
    Insert(size_, value);
  }
  // Removes the last entry; false, and nothing changes, when the tree is empty.
  [[nodiscard]] bool PopBack() {
    if (size_ == 0) return false;
    if (last_->size > kMin || last_ == root_) {
      --last_->size;
      --size_;
      return true;
    }
    return Erase(size_ - 1);
  }

  // `position` is at most Size().
  void Insert(std::size_t position, const T& value) {
    JK_ASSERT(position <= size_);
    if (position == size_ && last_->size < LeafCap) {
      PushBack(value);
      return;
    }
    Path path;
    Leaf* leaf = Descend(position, &path);
    const std::size_t slot = path.slot;
    Spares spares;
    if (leaf->size == LeafCap) {
      spares.leaf.reset(new Leaf);
      std::uint32_t level = path.depth;
      while (level > 0 && path.inner[level - 1]->size == InnerCap) --level, ++spares.inners;
      if (level == 0) ++spares.inners;  // a new root
      for (std::uint32_t i = 0; i < spares.inners; ++i) spares.inner[i].reset(new Inner);
    }
    // Nothing is allocated from here on.
    for (std::uint32_t d = 0; d < path.depth; ++d) {
      Inner* in = path.inner[d];
      if (path.index[d] + 1 < in->size) ++in->counts[path.index[d]];
    }
    ++size_;
    if (leaf->size < LeafCap) {
      std::copy_backward(leaf->items + slot, leaf->items + leaf->size, leaf->items + leaf->size + 1);
      leaf->items[slot] = value;
      ++leaf->size;
      Tell(value, leaf);
      return;
    }
    const bool append = leaf == last_ && slot == leaf->size;
    Leaf* right = spares.leaf.release();
    const std::uint32_t keep = append ? LeafCap - kMin : LeafCap / 2;
    right->size = LeafCap - keep;
    std::copy(leaf->items + keep, leaf->items + LeafCap, right->items);
    leaf->size = keep;
    Leaf* target = slot <= keep ? leaf : right;
    const std::size_t at = slot <= keep ? slot : slot - keep;
    std::copy_backward(target->items + at, target->items + target->size, target->items + target->size + 1);
    target->items[at] = value;
    ++target->size;
    right->next = leaf->next;
    leaf->next = right;
    if (leaf == last_) last_ = right;
    for (std::uint32_t i = 0; i < right->size; ++i) Tell(right->items[i], right);
    if (target == leaf) Tell(value, leaf);
    AddChild(path, path.depth, leaf, right, append, spares);
  }

  // Removes the entry at `position`; false, and nothing changes, when there is none there.
  [[nodiscard]] bool Erase(std::size_t position) {
    if (position >= size_) return false;
    Path path;
    Leaf* leaf = Descend(position, &path);
    const std::size_t slot = path.slot;
    for (std::uint32_t d = 0; d < path.depth; ++d) {
      Inner* in = path.inner[d];
      if (path.index[d] + 1 < in->size) --in->counts[path.index[d]];
    }
    --size_;
    std::copy(leaf->items + slot + 1, leaf->items + leaf->size, leaf->items + slot);
    --leaf->size;
    Rebalance(path);
    return true;
  }

  // Calls fn(entry, leaf) for each entry in order; fn may change the entries.
  template <typename Fn>
  void ForEachPlaced(Fn fn) {
    for (Leaf* l = First(); l; l = l->next)
      for (std::uint32_t i = 0; i < l->size; ++i) fn(l->items[i], static_cast<const void*>(l));
  }

  // The same for reading: fn(const T& entry, leaf).
  template <typename Fn>
  void ForEachPlaced(Fn fn) const {
    for (const Leaf* l = First(); l; l = l->next)
      for (std::uint32_t i = 0; i < l->size; ++i) fn(l->items[i], static_cast<const void*>(l));
  }

  // The position of a leaf's first entry, and the leaf's entries.
  std::size_t OffsetOf(const void* leaf) const {
    std::size_t offset = 0;
    const Base* n = static_cast<const Leaf*>(leaf);
    while (const Inner* parent = n->parent) {
      std::uint32_t i = 0;
      while (parent->children[i] != n) offset += parent->counts[i++];
      n = parent;
    }
    return offset;
  }
  static std::span<const T> EntriesOf(const void* leaf) {
    const Leaf* l = static_cast<const Leaf*>(leaf);
    return {l->items, l->size};
  }

  void SetObserver(TreeObserver<T>* observer) { observer_ = observer; }

  // Checks what holds between calls (see the top of this file) in one walk of the nodes, not of the
  // entries: nullptr when all of it holds, else what is broken, the first found.
  const char* Verify() const {
    if (!root_) return "no root";
    if (root_->parent) return "the root has a parent";
    if (!root_->leaf && root_->size < 2) return "an inner root has fewer than two children";
    Walk walk;
    std::size_t entries = 0;
    if (const char* broken = VerifyNode(root_, 0, &walk, &entries)) return broken;
    if (walk.previous != last_) return "last_ is not the last leaf";
    if (last_->next) return "the last leaf has a next leaf";
    if (entries != size_) return "Size() is not the number of entries";
    return nullptr;
  }

  // Walks the entries in order.
  class Cursor {
   public:
    bool Done() const { return !leaf_; }
    const T& operator*() const { return leaf_->items[slot_]; }
    void Next() {
      if (++slot_ < leaf_->size) return;
      slot_ = 0;
      do leaf_ = leaf_->next;
      while (leaf_ && leaf_->size == 0);
    }

   private:
    friend class CountedTree;
    const Leaf* leaf_ = nullptr;
    std::uint32_t slot_ = 0;
  };
  Cursor Begin() const { return CursorAt(0); }
  // At the entry at `position`, or done when that is the size.
  Cursor CursorAt(std::size_t position) const {
    JK_ASSERT(position <= size_);
    Cursor c;
    if (position >= size_) return c;
    const Base* n = root_;
    while (!n->leaf) n = ChildFor(static_cast<const Inner*>(n), &position);
    c.leaf_ = static_cast<const Leaf*>(n);
    c.slot_ = static_cast<std::uint32_t>(position);
    return c;
  }

 private:
  static constexpr std::uint32_t kMin = LeafCap / 4 < InnerCap / 4 ? LeafCap / 4 : InnerCap / 4;
  static constexpr std::uint32_t kMaxDepth = 40;  // inner nodes hold at least kMin children

  struct Inner;
  struct Base {
    Inner* parent = nullptr;
    std::uint32_t size = 0;
    bool leaf;
    explicit Base(bool isLeaf) : leaf(isLeaf) {}
  };
  struct Leaf : Base {
    Leaf() : Base(true) {}
    Leaf* next = nullptr;
    T items[LeafCap];
  };
  struct Inner : Base {
    Inner() : Base(false) {}
    Base* children[InnerCap];
    std::size_t counts[InnerCap];  // of every child but the last
  };

  struct Path {
    Inner* inner[kMaxDepth];
    std::uint32_t index[kMaxDepth];
    std::uint32_t depth = 0;
    std::size_t slot = 0;
  };
  struct Spares {
    std::unique_ptr<Leaf> leaf;
    std::unique_ptr<Inner> inner[kMaxDepth];
    std::uint32_t inners = 0;
    std::uint32_t used = 0;
    Inner* Take() { return inner[used++].release(); }
  };

  // What Verify carries from leaf to leaf.
  struct Walk {
    const Leaf* previous = nullptr;  // the last leaf walked
    std::uint32_t leafDepth = 0;     // of the first leaf; 0 before it
  };

  // Checks the subtree of n at `depth` (the root's is 0), adding its entries to *entries.
  const char* VerifyNode(const Base* n, std::uint32_t depth, Walk* walk, std::size_t* entries) const {
    const std::uint32_t cap = n->leaf ? LeafCap : InnerCap;
    if (n->size > cap) return "a node holds more than its capacity";
    if (n != root_ && n->size < kMin) return "a node other than the root holds fewer than kMin";
    if (n->leaf) {
      const Leaf* leaf = static_cast<const Leaf*>(n);
      if (walk->previous ? walk->previous->next != leaf : leaf != First()) {
        return "the leaves' next links do not follow the tree's order";
      }
      if (walk->previous && walk->leafDepth != depth + 1) return "leaves lie at different depths";
      walk->previous = leaf;
      walk->leafDepth = depth + 1;
      *entries += leaf->size;
      return nullptr;
    }
    if (depth >= kMaxDepth) return "deeper than a path can follow";
    const Inner* in = static_cast<const Inner*>(n);
    for (std::uint32_t i = 0; i < in->size; ++i) {
      const Base* child = in->children[i];
      if (!child) return "an inner node lists no child";
      if (child->parent != in) return "a child's parent is not the node that lists it";
      std::size_t below = 0;
      if (const char* broken = VerifyNode(child, depth + 1, walk, &below)) return broken;
      if (i + 1 < in->size && in->counts[i] != below) return "a count is not the number of entries below";
      *entries += below;
    }
    return nullptr;
  }

  static void Free(Base* n) {
    if (n->leaf) {
      delete static_cast<Leaf*>(n);
      return;
    }
    Inner* in = static_cast<Inner*>(n);
    for (std::uint32_t i = 0; i < in->size; ++i) Free(in->children[i]);
    delete in;
  }

  template <typename InnerT>
  static auto ChildFor(InnerT* in, std::size_t* position) {
    std::uint32_t i = 0;
    while (i + 1 < in->size && *position >= in->counts[i]) *position -= in->counts[i++];
    return in->children[i];
  }

  Leaf* Descend(std::size_t position, Path* path) {
    Base* n = root_;
    while (!n->leaf) {
      Inner* in = static_cast<Inner*>(n);
      std::uint32_t i = 0;
      while (i + 1 < in->size && position >= in->counts[i]) position -= in->counts[i++];
      path->inner[path->depth] = in;
      path->index[path->depth++] = i;
      n = in->children[i];
    }
    path->slot = position;
    return static_cast<Leaf*>(n);
  }

  Leaf* First() const {
    Base* n = root_;
    while (!n->leaf) n = static_cast<Inner*>(n)->children[0];
    return static_cast<Leaf*>(n);
  }

  static std::size_t CountOf(const Base* n) {
    std::size_t count = 0;
    while (!n->leaf) {
      const Inner* in = static_cast<const Inner*>(n);
      for (std::uint32_t i = 0; i + 1 < in->size; ++i) count += in->counts[i];
      n = in->children[in->size - 1];
    }
    return count + n->size;
  }
  // Stores the count of child i unless it is the last.
  static void Refresh(Inner* in, std::uint32_t i) {
    if (i + 1 < in->size) in->counts[i] = CountOf(in->children[i]);
  }

  void Tell(const T& entry, const Leaf* leaf) {
    if (observer_) observer_->Placed(entry, leaf);
  }

  // `right` was split off `left` (at path depth `depth`, 0 for the root) and goes after it.
  void AddChild(Path& path, std::uint32_t depth, Base* left, Base* right, bool append, Spares& spares) {
    if (depth == 0) {
      Inner* root = spares.Take();
      root->children[0] = left;
      root->children[1] = right;
      root->size = 2;
      left->parent = right->parent = root;
      root->counts[0] = CountOf(left);
      root_ = root;
      return;
    }
    Inner* in = path.inner[depth - 1];
    const std::uint32_t at = path.index[depth - 1] + 1;
    if (in->size < InnerCap) {
      Place(in, at, right);
      Refresh(in, at - 1);
      Refresh(in, at);
      return;
    }
    Inner* other = spares.Take();
    const std::uint32_t keep = append ? InnerCap - kMin : InnerCap / 2;
    other->size = InnerCap - keep;
    std::copy(in->children + keep, in->children + InnerCap, other->children);
    std::copy(in->counts + keep, in->counts + InnerCap, other->counts);
    in->size = keep;
    for (std::uint32_t i = 0; i < other->size; ++i) other->children[i]->parent = other;
    // The left half's new last child keeps a count nobody reads; the right half's last is the old last.
    if (at <= keep) {
      Place(in, at, right);
      Refresh(in, at - 1);
      Refresh(in, at);
    } else {
      Place(other, at - keep, right);
      if (at - keep >= 1) Refresh(other, at - keep - 1);
      Refresh(other, at - keep);
    }
    AddChild(path, depth - 1, in, other, append, spares);
  }

  static void Place(Inner* in, std::uint32_t at, Base* child) {
    std::copy_backward(in->children + at, in->children + in->size, in->children + in->size + 1);
    std::copy_backward(in->counts + at, in->counts + in->size, in->counts + in->size + 1);
    in->children[at] = child;
    child->parent = in;
    ++in->size;
  }

  static void Remove(Inner* in, std::uint32_t at) {
    std::copy(in->children + at + 1, in->children + in->size, in->children + at);
    std::copy(in->counts + at + 1, in->counts + in->size, in->counts + at);
    --in->size;
  }

  // After an erase: nodes below a quarter full merge with or take from a sibling, bottom up.
  void Rebalance(Path& path) {
    for (std::uint32_t depth = path.depth; depth > 0; --depth) {
      Inner* in = path.inner[depth - 1];
      const std::uint32_t i = path.index[depth - 1];
      Base* n = in->children[i];
      if (n->size >= kMin) break;
      const std::uint32_t a = i + 1 < in->size ? i : i - 1;  // the pair (a, a + 1)
      Base* l = in->children[a];
      Base* r = in->children[a + 1];
      const std::uint32_t cap = n->leaf ? LeafCap : InnerCap;
      if (l->size + r->size <= cap - kMin) {
        Merge(l, r);
        Remove(in, a + 1);
        Refresh(in, a);
        continue;
      }
      Share(l, r);
      Refresh(in, a);
      Refresh(in, a + 1);
      break;
    }
    while (!root_->leaf && root_->size == 1) {
      Inner* old = static_cast<Inner*>(root_);
      root_ = old->children[0];
      root_->parent = nullptr;
      delete old;
    }
  }

  void Merge(Base* l, Base* r) {
    if (l->leaf) {
      Leaf* left = static_cast<Leaf*>(l);
      Leaf* right = static_cast<Leaf*>(r);
      std::copy(right->items, right->items + right->size, left->items + left->size);
      for (std::uint32_t k = 0; k < right->size; ++k) Tell(right->items[k], left);
      left->size += right->size;
      left->next = right->next;
      if (last_ == right) last_ = left;
      delete right;
      return;
    }
    Inner* left = static_cast<Inner*>(l);
    Inner* right = static_cast<Inner*>(r);
    left->counts[left->size - 1] = CountOf(left->children[left->size - 1]);
    std::copy(right->children, right->children + right->size, left->children + left->size);
    std::copy(right->counts, right->counts + right->size, left->counts + left->size);
    for (std::uint32_t k = 0; k < right->size; ++k) right->children[k]->parent = left;
    left->size += right->size;
    delete right;
  }

  // Evens out two neighbours whose entries together do not fit one node.
  void Share(Base* l, Base* r) {
    const std::uint32_t total = l->size + r->size;
    const std::uint32_t leftSize = total / 2;
    if (l->leaf) {
      Leaf* left = static_cast<Leaf*>(l);
      Leaf* right = static_cast<Leaf*>(r);
      if (left->size < leftSize) {
        const std::uint32_t move = leftSize - left->size;
        std::copy(right->items, right->items + move, left->items + left->size);
        std::copy(right->items + move, right->items + right->size, right->items);
        for (std::uint32_t k = 0; k < move; ++k) Tell(left->items[left->size + k], left);
        left->size += move;
        right->size -= move;
      } else {
        const std::uint32_t move = left->size - leftSize;
        std::copy_backward(right->items, right->items + right->size, right->items + right->size + move);
        std::copy(left->items + leftSize, left->items + left->size, right->items);
        for (std::uint32_t k = 0; k < move; ++k) Tell(right->items[k], right);
        left->size -= move;
        right->size += move;
      }
      return;
    }
    Inner* left = static_cast<Inner*>(l);
    Inner* right = static_cast<Inner*>(r);
    // Every child of both keeps a count during the move; the last of each is made implicit after.
    left->counts[left->size - 1] = CountOf(left->children[left->size - 1]);
    right->counts[right->size - 1] = CountOf(right->children[right->size - 1]);
    if (left->size < leftSize) {
      const std::uint32_t move = leftSize - left->size;
      std::copy(right->children, right->children + move, left->children + left->size);
      std::copy(right->counts, right->counts + move, left->counts + left->size);
      std::copy(right->children + move, right->children + right->size, right->children);
      std::copy(right->counts + move, right->counts + right->size, right->counts);
      for (std::uint32_t k = 0; k < move; ++k) left->children[left->size + k]->parent = left;
      left->size += move;
      right->size -= move;
    } else {
      const std::uint32_t move = left->size - leftSize;
      std::copy_backward(right->children, right->children + right->size,
                         right->children + right->size + move);
      std::copy_backward(right->counts, right->counts + right->size, right->counts + right->size + move);
      std::copy(left->children + leftSize, left->children + left->size, right->children);
      std::copy(left->counts + leftSize, left->counts + left->size, right->counts);
      for (std::uint32_t k = 0; k < move; ++k) right->children[k]->parent = right;
      left->size -= move;
      right->size += move;
    }
  }

  friend struct CountedTreeTamper;

  Base* root_;
  Leaf* last_;  // the last leaf: appends and removals at the end go straight to it
  std::size_t size_ = 0;
  TreeObserver<T>* observer_ = nullptr;
};

}  // namespace jksd7
