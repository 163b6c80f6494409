/*
 * Swaps the held root, telling the watcher while the old tree still lives.
 */
#include "model/tree_root.h"

#include <utility>

namespace jk {

void TreeRoot::Replace(NodeRef node) {
  if (watcher_) watcher_->RootReplaced();
  node_.Release();
  node_ = std::move(node);
}

}  // namespace jk
