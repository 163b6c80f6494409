// The list items or the children of one node, in order: a flat array while they are few (as small as
// a node's members ever were), a counted B-tree (members_tree.h) once they are many or once an id
// index follows where they are. In the tree each member carries its cell, its place in the id index
// (0 for none), which the index finds again by the member's leaf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
  static constexpr std::size_t kFlatLimit = 64;

  MemberSeq() = default;
  MemberSeq(const MemberSeq&) = delete;
  MemberSeq& operator=(const MemberSeq&) = delete;
  void swap(MemberSeq& other) noexcept {
    flat_.swap(other.flat_);
    tree_.swap(other.tree_);
  }

  std::size_t size() const { return tree_ ? tree_->Size() : flat_.size(); }
  bool empty() const { return size() == 0; }
  NodeIndex operator[](std::size_t position) const {
    return tree_ ? tree_->At(position).node : flat_[position];
  }
  std::uint32_t CellAt(std::size_t position) const { return tree_ ? tree_->At(position).cell : 0; }

  // Both throw std::bad_alloc with the members as they were. `cell` is 0 unless the sequence is
  // tracked.
  void Insert(std::size_t position, NodeIndex node, std::uint32_t cell) {
    if (!tree_ && flat_.size() < kFlatLimit) {
      flat_.insert(flat_.begin() + static_cast<std::ptrdiff_t>(position), node);
      return;
    }
    if (!tree_) MakeTree();
    tree_->Insert(position, MemberEntry{node, cell});
  }
  void PushBack(NodeIndex node, std::uint32_t cell) {
    if (!tree_ && flat_.size() < kFlatLimit) {
      flat_.push_back(node);
      return;
    }
    if (!tree_) MakeTree();
    tree_->PushBack(MemberEntry{node, cell});
  }
  // Never throw.
  void Erase(std::size_t position) {
    if (tree_) {
      tree_->Erase(position);
    } else {
      flat_.erase(flat_.begin() + static_cast<std::ptrdiff_t>(position));
    }
  }
  void PopBack() {
    if (tree_) {
      tree_->PopBack();
    } else {
      flat_.pop_back();
    }
  }

  // An id index follows the members from here on: they move to a tree, whose moves it is told.
  // Throws std::bad_alloc with the members as they were.
  void Track(TreeObserver<MemberEntry>* observer) {
    if (!tree_) MakeTree();
    tree_->SetObserver(observer);
  }
  void Untrack() {
    if (tree_) tree_->SetObserver(nullptr);
  }
  Tree* tree() { return tree_.get(); }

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
  const_iterator begin() const {
    const_iterator i;
    i.tree_ = tree_ != nullptr;
    if (tree_) {
      i.cursor_ = tree_->Begin();
    } else {
      i.flat_ = flat_.data();
    }
    return i;
  }
  const_iterator end() const {
    const_iterator i;
    i.tree_ = tree_ != nullptr;
    i.flat_ = flat_.data() + flat_.size();
    return i;
  }

 private:
  void MakeTree() {
    auto tree = std::make_unique<Tree>();
    for (NodeIndex n : flat_) tree->PushBack(MemberEntry{n, 0});
    tree_ = std::move(tree);
    std::vector<NodeIndex>().swap(flat_);
  }

  std::vector<NodeIndex> flat_;  // while tree_ is null
  std::unique_ptr<Tree> tree_;
};

}  // namespace jksd7
