// The list items or the children of one node, in order: a flat array while they are few, in 16
// bytes and the array itself (12 and the array in a 32-bit process), and a counted B-tree
// (members_tree.h) once they are many or once an id index follows where they are. In the tree each
// member carries its cell, its place in the id index (0 for none), which the index finds again by
// the member's leaf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "base/jk_assert.h"
#include "jksd7/members_tree.h"

namespace jksd7 {

using NodeIndex = std::uint32_t;
inline constexpr NodeIndex kNoIndex = 0xFFFFFFFFu;

struct MemberEntry {
  NodeIndex node;
  std::uint32_t cell;
};

class MemberSeq {
 public:
  using Tree = CountedTree<MemberEntry>;
  // Past this many members the flat array becomes a tree: below it, moving the array costs less.
  static constexpr std::uint32_t kFlatLimit = 64;

  MemberSeq() = default;
  ~MemberSeq() {
    if (IsTree()) {
      delete held_.tree;
    } else {
      delete[] held_.flat;
    }
  }
  MemberSeq(const MemberSeq&) = delete;
  MemberSeq& operator=(const MemberSeq&) = delete;
  // The union is copied whole, so each side keeps whichever pointer is live in it.
  void swap(MemberSeq& other) noexcept {
    std::swap(held_, other.held_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return IsTree() ? held_.tree->Size() : size_; }
  bool empty() const { return size() == 0; }
  // `position` is below size().
  NodeIndex operator[](std::size_t position) const {
    if (IsTree()) return held_.tree->At(position).node;
    JK_ASSERT(position < size_);
    return held_.flat[position];
  }
  std::uint32_t CellAt(std::size_t position) const {
    if (IsTree()) return held_.tree->At(position).cell;
    JK_ASSERT(position < size_);
    return 0;
  }

  // Both throw std::bad_alloc with the members as they were. `position` is at most size(); `cell`
  // is 0 unless the sequence is tracked.
  void Insert(std::size_t position, NodeIndex node, std::uint32_t cell) {
    if (!IsTree() && size_ < kFlatLimit) {
      JK_ASSERT(position <= size_);
      if (size_ == capacity_) Grow();
      NodeIndex* flat = held_.flat;
      std::memmove(flat + position + 1, flat + position, (size_ - position) * sizeof *flat);
      flat[position] = node;
      ++size_;
      return;
    }
    if (!IsTree()) MakeTree();
    held_.tree->Insert(position, MemberEntry{node, cell});
  }
  void PushBack(NodeIndex node, std::uint32_t cell) { Insert(size(), node, cell); }
  // Fills an empty, untracked sequence with the members of [first, last) at once: few of them in one
  // array of their number, many in a tree. Throws std::bad_alloc with the sequence still empty.
  template <typename It>
  void Assign(It first, It last) {
    JK_ASSERT(!IsTree() && capacity_ == 0);
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0) return;
    if (count <= kFlatLimit) {
      NodeIndex* flat = new NodeIndex[count];
      for (std::size_t i = 0; i < count; ++i) flat[i] = first[static_cast<std::ptrdiff_t>(i)];
      held_.flat = flat;
      size_ = capacity_ = static_cast<std::uint32_t>(count);
      return;
    }
    auto tree = std::make_unique<Tree>();
    for (It x = first; x != last; ++x) tree->PushBack(MemberEntry{*x, 0});
    held_.tree = tree.release();
    capacity_ = kTree;
  }
  // Never throw. Each removes a member and answers true, or answers false and changes nothing when
  // there is none at `position` (none at all for PopBack).
  [[nodiscard]] bool Erase(std::size_t position) {
    if (IsTree()) return held_.tree->Erase(position);
    if (position >= size_) return false;
    NodeIndex* flat = held_.flat;
    std::memmove(flat + position, flat + position + 1, (size_ - position - 1) * sizeof *flat);
    --size_;
    return true;
  }
  [[nodiscard]] bool PopBack() {
    if (IsTree()) return held_.tree->PopBack();
    if (size_ == 0) return false;
    --size_;
    return true;
  }

  // Checks the sequence's own invariants and, once it is a tree, the tree's (CountedTree::Verify):
  // nullptr when they hold, else what is broken.
  const char* Verify() const {
    if (IsTree()) return held_.tree ? held_.tree->Verify() : "a tree sequence without its tree";
    if (capacity_ > kFlatLimit) return "a flat array above the flat limit";
    if (size_ > capacity_) return "more members than the flat array holds";
    if ((capacity_ == 0) != (held_.flat == nullptr)) return "a flat array that does not match its capacity";
    return nullptr;
  }

  // An id index follows the members from here on: they move to a tree, whose moves it is told.
  // Throws std::bad_alloc with the members as they were.
  void Track(TreeObserver<MemberEntry>* observer) {
    if (!IsTree()) MakeTree();
    held_.tree->SetObserver(observer);
  }
  void Untrack() {
    if (IsTree()) held_.tree->SetObserver(nullptr);
  }
  Tree* tree() { return IsTree() ? held_.tree : nullptr; }
  const Tree* tree() const { return IsTree() ? held_.tree : nullptr; }

  // With the sequence tracked: the position of the member whose cell lies in `leaf`.
  std::size_t PositionOfCell(const void* leaf, std::uint32_t cell) const {
    JK_ASSERT(IsTree());
    std::size_t slot = 0;
    for (const MemberEntry& e : Tree::EntriesOf(leaf)) {
      if (e.cell == cell) break;
      ++slot;
    }
    return held_.tree->OffsetOf(leaf) + slot;
  }

  class const_iterator {
   public:
    NodeIndex operator*() const { return walksTree_ ? (*cursor_).node : *flat_; }
    const_iterator& operator++() {
      if (walksTree_) {
        cursor_.Next();
      } else {
        ++flat_;
      }
      return *this;
    }
    // Compared with end() only.
    bool operator!=(const const_iterator& end) const {
      return walksTree_ ? !cursor_.Done() : flat_ != end.flat_;
    }

   private:
    friend class MemberSeq;
    bool walksTree_ = false;  // the cursor walks the tree, else flat_ the array
    const NodeIndex* flat_ = nullptr;
    Tree::Cursor cursor_;
  };
  const_iterator begin() const { return From(0); }
  // At the member at `position` (at most size()): one descent, then each next member in O(1).
  const_iterator From(std::size_t position) const {
    const_iterator i;
    i.walksTree_ = IsTree();
    if (i.walksTree_) {
      i.cursor_ = held_.tree->CursorAt(position);
    } else {
      JK_ASSERT(position <= size_);
      i.flat_ = held_.flat + position;
    }
    return i;
  }
  const_iterator end() const {
    const_iterator i;
    i.walksTree_ = IsTree();
    if (!i.walksTree_) i.flat_ = held_.flat + size_;
    return i;
  }

 private:
  static constexpr std::uint32_t kTree = 0xFFFFFFFFu;  // capacity_ of a tree

  bool IsTree() const { return capacity_ == kTree; }
  // Doubles the flat array, from 2 entries up to kFlatLimit.
  void Grow() {
    const std::uint32_t capacity = capacity_ == 0               ? 2
                                   : capacity_ * 2 < kFlatLimit ? capacity_ * 2
                                                                : kFlatLimit;
    NodeIndex* grown = new NodeIndex[capacity];
    if (size_ != 0) std::memcpy(grown, held_.flat, size_ * sizeof *grown);
    delete[] held_.flat;
    held_.flat = grown;
    capacity_ = capacity;
  }
  void MakeTree() {
    auto tree = std::make_unique<Tree>();
    for (std::uint32_t i = 0; i < size_; ++i) tree->PushBack(MemberEntry{held_.flat[i], 0});
    delete[] held_.flat;
    held_.tree = tree.release();
    size_ = 0;
    capacity_ = kTree;
  }

  union Held {
    NodeIndex* flat;  // capacity_ entries, size_ of them members
    Tree* tree;       // when capacity_ is kTree
  };
  Held held_{nullptr};
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace jksd7
