// A run of owned references on nodes, for lists converted whole: items are fetched (with what each
// is), appended and given back a run at a time, in one library call each, rather than a call or
// three per item. The run gives back what it holds when it goes, so no handle in it is released by
// hand. Each level of a nested conversion has one on its stack, hence the modest length and the
// facts kept on the heap.
#pragma once

#include <cstdint>
#include <memory>

#include "base/counted_owner.h"
#include "base/protocol.h"
#include "core/node_ref.h"

namespace jk::core {

// A run's references go back in one OP_NODES_RELEASE (defined with the run).
struct NodeRunTraits {
  using Type = NodeHandle;
  static constexpr Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Release(const Type* handles, std::int32_t count);
};

class NodeRun {
 public:
  static constexpr std::int32_t kLength = 16;

  NodeRun() = default;
  NodeRun(const NodeRun&) = delete;
  NodeRun& operator=(const NodeRun&) = delete;

  std::int32_t size() const { return refs_.size(); }
  bool full() const { return refs_.full(); }
  NodeHandle operator[](std::int32_t i) const { return refs_[i]; }
  // What the library told of the i-th fetched item; null when it was not asked (no memory for it).
  const ItemFacts* facts(std::int32_t i) const { return facts_ ? &facts_[i] : nullptr; }

  // Gives back what the run holds, then takes the list's items from first on, up to kLength; false
  // when the library refuses (the run is then empty).
  bool FetchItems(NodeHandle list, std::int32_t first);

  // Takes over the reference of item, which must not be empty, into a run that is not full.
  void Add(NodeRef item) { refs_.Add(item.Detach()); }

  // Puts every node of the run after the list's last item (the list takes references of its own),
  // then gives the run's references back; false when the library refused the nodes.
  bool AppendTo(NodeHandle list);

  // Gives every reference of the run back, in one call; empty afterwards.
  void Release() { refs_.Reset(); }

 private:
  std::unique_ptr<ItemFacts[]> facts_;
  // Declared after the facts so that it goes first.
  CountedOwner<NodeRunTraits, kLength> refs_;
};

}  // namespace jk::core
