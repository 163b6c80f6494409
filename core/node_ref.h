// An owned reference on a node of the core library. The library counts references per node; a
// NodeRef holds exactly one of them and gives it back (OP_NODE_RELEASE) when it goes, so no node
// handle is released by hand. Move-only: adding a reference is a library call that can fail
// (core::AddRef). Two NodeRefs may hold the same handle value, each with a reference of its own.
#pragma once

#include <cstdint>

#include "base/counted_owner.h"
#include "base/protocol.h"

namespace jk {

// One OP_NODE_RELEASE a reference (defined with the typed client).
struct NodeRefTraits {
  using Type = NodeHandle;
  static constexpr Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Release(const Type* handles, std::int32_t count);
};

class NodeRef : public CountedOwner<NodeRefTraits> {
 public:
  NodeRef() = default;
  // Takes over a reference the caller holds (one that the library handed out for it).
  explicit NodeRef(NodeHandle adopted) : CountedOwner(adopted) {}

  // Gives the reference back now; empty afterwards. A successful release leaves the library's last
  // error as it was.
  void Release() { Reset(); }
};

}  // namespace jk
