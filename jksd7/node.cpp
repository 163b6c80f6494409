#include "jksd7/node.h"

#include <algorithm>

namespace jksd7 {

void AddWatcher(Node& n, NodeIndex container) {
  if (n.watcher == container) return;
  if (n.members) {
    const std::vector<NodeIndex>& more = n.members->watchers;
    if (std::find(more.begin(), more.end(), container) != more.end()) return;
  }
  if (n.watcher == kNoIndex) {
    n.watcher = container;
    return;
  }
  if (!n.members) n.members = new Members;
  n.members->watchers.push_back(container);
}

void RemoveWatcher(Node& n, NodeIndex container) {
  std::vector<NodeIndex>* more = n.members ? &n.members->watchers : nullptr;
  if (n.watcher == container) {
    if (more && !more->empty()) {
      n.watcher = more->back();
      more->pop_back();
    } else {
      n.watcher = kNoIndex;
    }
    return;
  }
  if (!more) return;
  auto at = std::find(more->begin(), more->end(), container);
  if (at != more->end()) more->erase(at);
}

}  // namespace jksd7
