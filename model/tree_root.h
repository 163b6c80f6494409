// The root node of the control's tree, held, and the one watcher that hears of each replacement of
// it before the old root goes: the reference cursor, which then goes back to the top and gives up
// its own node while the old tree is still held.
#pragma once

#include "base/protocol.h"
#include "core/node_ref.h"

namespace jk {

class RootWatcher {
 public:
  // The root is about to be replaced or let go of; it is still held.
  virtual void RootReplaced() = 0;

 protected:
  ~RootWatcher() = default;
};

class TreeRoot {
 public:
  TreeRoot() = default;
  TreeRoot(const TreeRoot&) = delete;
  TreeRoot& operator=(const TreeRoot&) = delete;
  // The watcher must be gone by now; the root is released.
  ~TreeRoot() = default;

  // The root's handle; 0 while there is none.
  NodeHandle Get() const { return node_.Get(); }

  // The watcher (null for none) that hears of every Replace and Release from now on.
  void Watch(RootWatcher* watcher) { watcher_ = watcher; }

  // The watcher hears of it, then the old root is released and node (whose reference this takes
  // over) becomes the root.
  void Replace(NodeRef node);
  void Release() { Replace(NodeRef()); }

 private:
  NodeRef node_;
  RootWatcher* watcher_ = nullptr;
};

}  // namespace jk
