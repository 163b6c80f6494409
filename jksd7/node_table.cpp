#include "jksd7/node_table.h"

#include <limits>
#include <utility>

namespace jksd7 {
namespace {

// Indexes are stored + 1 in the low half of a handle, so the largest index is one below its limit.
constexpr std::uint64_t kMaxEntries = 0xFFFFFFFEull;
constexpr std::uint64_t kMaxRefs = std::numeric_limits<std::uint64_t>::max() / 2;

}  // namespace

NodeTable& NodeTable::Instance() {
  static NodeTable table;
  return table;
}

const ErrorKind* NodeTable::Find(jk::NodeHandle handle, NodeIndex* index) const {
  if (handle == 0) return &err::kNullHandle;
  const std::uint32_t generation = static_cast<std::uint32_t>(handle >> 32);
  const std::uint32_t slot = static_cast<std::uint32_t>(handle & 0xFFFFFFFFu);
  if (generation == 0 || slot == 0 || slot > entries_.size()) return &err::kInvalidHandle;
  const Entry& e = entries_[slot - 1];
  if (!e.live || e.generation != generation) return &err::kInvalidHandle;
  *index = slot - 1;
  return nullptr;
}

jk::NodeHandle NodeTable::HandleOf(NodeIndex index) const {
  return (static_cast<std::uint64_t>(entries_[index].generation) << 32) |
         (static_cast<std::uint64_t>(index) + 1);
}

const ErrorKind* NodeTable::Allocate(NodeIndex* index) {
  NodeIndex i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else {
    if (entries_.size() >= kMaxEntries) return &err::kTooManyNodes;
    // Reserve room on the free list now, so that freeing this entry later never allocates.
    if (free_.capacity() < entries_.size() + 1) free_.reserve(2 * entries_.size() + 64);
    entries_.emplace_back();
    i = static_cast<NodeIndex>(entries_.size() - 1);
  }
  Entry& e = entries_[i];
  e.live = true;
  ++e.generation;  // 0 only before first use; entries are retired before the generation wraps
  e.node = Node{};
  e.node.refs = 1;
  live_.fetch_add(1, std::memory_order_relaxed);
  *index = i;
  return nullptr;
}

const ErrorKind* NodeTable::AddRef(NodeIndex index) {
  Node& n = At(index);
  if (n.refs >= kMaxRefs) return &err::kTooManyReferences;
  ++n.refs;
  return nullptr;
}

void NodeTable::Release(NodeIndex index) {
  if (--At(index).refs != 0) return;
  // Nodes whose count reached 0 wait on an intrusive chain; each one freed releases its members.
  NodeIndex pending = index;
  entries_[index].nextPending = kNoIndex;
  while (pending != kNoIndex) {
    const NodeIndex current = pending;
    Entry& e = entries_[current];
    pending = e.nextPending;
    e.nextPending = kNoIndex;
    for (auto* members : {&e.node.items, &e.node.children}) {
      for (NodeIndex m : *members) {
        Node& member = At(m);
        --member.holders;
        if (--member.refs == 0) {
          entries_[m].nextPending = pending;
          pending = m;
        }
      }
    }
    Free(current);
  }
}

void NodeTable::Free(NodeIndex index) {
  Entry& e = entries_[index];
  e.live = false;
  e.node = Node{};  // gives the value and member storage back
  live_.fetch_sub(1, std::memory_order_relaxed);
  // An entry whose generation would wrap is retired, so no old handle can ever match it again.
  if (e.generation != std::numeric_limits<std::uint32_t>::max()) free_.push_back(index);
}

bool NodeTable::Reaches(NodeIndex from, NodeIndex target) {
  if (from == target) return true;
  const std::uint64_t mark = ++searchMark_;
  searchStack_.clear();
  searchStack_.push_back(from);
  entries_[from].mark = mark;
  while (!searchStack_.empty()) {
    const NodeIndex current = searchStack_.back();
    searchStack_.pop_back();
    const Node& n = At(current);
    for (const auto* members : {&n.items, &n.children}) {
      for (NodeIndex m : *members) {
        if (m == target) return true;
        Entry& me = entries_[m];
        if (me.mark == mark) continue;
        me.mark = mark;
        searchStack_.push_back(m);
      }
    }
  }
  return false;
}

}  // namespace jksd7
