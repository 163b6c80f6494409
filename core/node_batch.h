// A growing run of owned references on nodes, for a list whose items are all made before it is put
// in place with one call: the references are given back together, in one call, when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/node_ref.h"
#include "base/protocol.h"

namespace jk::core {

class NodeBatch {
 public:
  NodeBatch() = default;
  NodeBatch(const NodeBatch&) = delete;
  NodeBatch& operator=(const NodeBatch&) = delete;
  ~NodeBatch();

  // Takes over the reference of item, which must not be empty. Throws std::bad_alloc, and then
  // item keeps its reference.
  void Add(NodeRef item) {
    handles_.push_back(item.Get());
    item.Detach();
  }

  const NodeHandle* data() const { return handles_.data(); }
  std::int32_t size() const { return static_cast<std::int32_t>(handles_.size()); }

 private:
  std::vector<NodeHandle> handles_;
};

}  // namespace jk::core
