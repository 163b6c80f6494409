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
      delete tree_;
    } else {
      delete[] flat_;
    }
  }
  MemberSeq(const MemberSeq&) = delete;
  MemberSeq& operator=(const MemberSeq&) = delete;
  void swap(MemberSeq& other) noexcept {
    std::swap(flat_, other.flat_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return IsTree() ? tree_->Size() : size_; }
  bool empty() const { return size() == 0; }
  NodeIndex operator[](std::size_t position) const {
    return IsTree() ? tree_->At(position).node : flat_[position];
  }
  std::uint32_t CellAt(std::size_t position) const { return IsTree() ? tree_->At(position).cell : 0; }

  // Both throw std::bad_alloc with the members as they were. `cell` is 0 unless the sequence is
  // tracked.
  void Insert(std::size_t position, NodeIndex node, std::uint32_t cell) {
    if (!IsTree() && size_ < kFlatLimit) {
      if (size_ == capacity_) Grow();
      std::memmove(flat_ + position + 1, flat_ + position, (size_ - position) * sizeof *flat_);
      flat_[position] = node;
      ++size_;
      return;
    }
    if (!IsTree()) MakeTree();
    tree_->Insert(position, MemberEntry{node, cell});
  }
  void PushBack(NodeIndex node, std::uint32_t cell) { Insert(size(), node, cell); }
  // Never throw.
  void Erase(std::size_t position) {
    if (IsTree()) {
      tree_->Erase(position);
      return;
    }
    std::memmove(flat_ + position, flat_ + position + 1, (size_ - position - 1) * sizeof *flat_);
    --size_;
  }
  void PopBack() {
    if (IsTree()) {
      tree_->PopBack();
    } else {
      --size_;
    }
  }

  // An id index follows the members from here on: they move to a tree, whose moves it is told.
  // Throws std::bad_alloc with the members as they were.
  void Track(TreeObserver<MemberEntry>* observer) {
    if (!IsTree()) MakeTree();
    tree_->SetObserver(observer);
  }
  void Untrack() {
    if (IsTree()) tree_->SetObserver(nullptr);
  }
  Tree* tree() { return IsTree() ? tree_ : nullptr; }

  // With the sequence tracked: the position of the member whose cell lies in `leaf`.
  std::size_t PositionOfCell(const void* leaf, std::uint32_t cell) const {
    std::size_t slot = 0;
    for (const MemberEntry& e : Tree::EntriesOf(leaf)) {
      if (e.cell == cell) break;
      ++slot;
    }
    return tree_->OffsetOf(leaf) + slot;
  }

  class const_iterator {
   public:
    NodeIndex operator*() const { return tree_ ? (*cursor_).node : *flat_; }
    const_iterator& operator++() {
      if (tree_) {
        cursor_.Next();
      } else {
        ++flat_;
      }
      return *this;
    }
    // Compared with end() only.
    bool operator!=(const const_iterator& end) const { return tree_ ? !cursor_.Done() : flat_ != end.flat_; }

   private:
    friend class MemberSeq;
    bool tree_ = false;
    const NodeIndex* flat_ = nullptr;
    Tree::Cursor cursor_;
  };
  const_iterator begin() const { return From(0); }
  // At the member at `position` (at most size()): one descent, then each next member in O(1).
  const_iterator From(std::size_t position) const {
    const_iterator i;
    i.tree_ = IsTree();
    if (i.tree_) {
      i.cursor_ = tree_->CursorAt(position);
    } else {
      i.flat_ = flat_ + position;
    }
    return i;
  }
  const_iterator end() const {
    const_iterator i;
    i.tree_ = IsTree();
    if (!i.tree_) i.flat_ = flat_ + size_;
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
    if (size_ != 0) std::memcpy(grown, flat_, size_ * sizeof *flat_);
    delete[] flat_;
    flat_ = grown;
    capacity_ = capacity;
  }
  void MakeTree() {
    auto tree = std::make_unique<Tree>();
    for (std::uint32_t i = 0; i < size_; ++i) tree->PushBack(MemberEntry{flat_[i], 0});
    delete[] flat_;
    tree_ = tree.release();
    size_ = 0;
    capacity_ = kTree;
  }

  union {
    NodeIndex* flat_ = nullptr;  // capacity_ entries, size_ of them members
    Tree* tree_;                 // when capacity_ is kTree
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace jksd7
