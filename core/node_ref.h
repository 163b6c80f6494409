// An owned reference on a node of the core library. The library counts references per node; a
// NodeRef holds exactly one of them and gives it back (OP_NODE_RELEASE) when it goes, so no node
// handle is released by hand. Move-only. Two NodeRefs may hold the same handle value, each with a
// reference of its own, which is why this is not a UniqueAny: equal values are not one resource.
#pragma once

#include "base/protocol.h"

namespace jk {

class NodeRef {
 public:
  NodeRef() = default;
  // Takes over a reference the caller holds (one that the library handed out for it).
  explicit NodeRef(NodeHandle adopted) : handle_(adopted) {}
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;
  NodeRef(NodeRef&& other) noexcept : handle_(other.Detach()) {}
  // The reference held before goes first, then the other one is taken over.
  NodeRef& operator=(NodeRef&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.Detach();
    }
    return *this;
  }
  ~NodeRef() { Release(); }

  NodeHandle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }

  // Gives the reference back now; empty afterwards. A successful release leaves the library's last
  // error as it was.
  void Release();
  // Hands the reference to the caller, who then owns it; empty afterwards.
  NodeHandle Detach() {
    const NodeHandle h = handle_;
    handle_ = 0;
    return h;
  }

 private:
  NodeHandle handle_ = 0;
};

}  // namespace jk
