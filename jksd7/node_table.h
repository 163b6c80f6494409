// The table of live nodes. A handle is (generation << 32) | (index + 1): the table index of the node's
// entry and the generation that entry had when the node was made. Freeing a node bumps its entry's
// generation, so stale handles are refused; a handle whose upper half is 0 was never issued.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/protocol.h"
#include "jksd7/error_texts.h"

namespace jksd7 {

using NodeIndex = std::uint32_t;

struct Node {
  std::int32_t id = 0;
  std::int32_t type = jk::NT_EMPTY;
  std::int32_t size = 0;
  std::int32_t count = 0;
  std::vector<std::uint8_t> value;  // scalars, arrays, bytes and texts, as the creator gave them
  std::vector<NodeIndex> items;     // the items of an NT_LIST
  std::vector<NodeIndex> children;  // children, of any node
  std::uint64_t refs = 0;           // references: callers, lists and parents
  std::uint64_t holders = 0;        // how many item and child places hold this node
};

class NodeTable {
 public:
  static NodeTable& Instance();

  // Every member below except LiveNodes needs this mutex held.
  std::mutex& Mutex() { return mutex_; }

  // The node a handle names, or the error that refuses the handle (null, forged or stale).
  const ErrorKind* Find(jk::NodeHandle handle, NodeIndex* index) const;
  Node& At(NodeIndex index) { return entries_[index].node; }
  const Node& At(NodeIndex index) const { return entries_[index].node; }
  jk::NodeHandle HandleOf(NodeIndex index) const;

  // A new empty node with one reference. Throws std::bad_alloc; refuses past the table's size.
  const ErrorKind* Allocate(NodeIndex* index);

  // Adds one reference; refused (never wrapped) at the counter's limit.
  const ErrorKind* AddRef(NodeIndex index);

  // Drops one reference. A node whose count reaches 0 is freed and its members released in turn,
  // without recursion and without allocating.
  void Release(NodeIndex index);

  // Whether `target` can be reached from `from` through items and children (`from` included).
  // Throws std::bad_alloc.
  bool Reaches(NodeIndex from, NodeIndex target);

  std::int32_t LiveNodes() const { return static_cast<std::int32_t>(live_.load(std::memory_order_relaxed)); }

 private:
  static constexpr NodeIndex kNoIndex = 0xFFFFFFFFu;

  struct Entry {
    std::uint32_t generation = 0;  // 0: never used
    bool live = false;
    NodeIndex nextPending = kNoIndex;  // chain of nodes waiting to be freed
    std::uint64_t mark = 0;            // stamp of the last reachability search that saw it
    Node node;
  };

  void Free(NodeIndex index);

  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  std::vector<NodeIndex> free_;
  std::vector<NodeIndex> searchStack_;
  std::uint64_t searchMark_ = 0;
  std::atomic<std::int64_t> live_{0};
};

}  // namespace jksd7
