#include "core/node_run.h"

#include <new>

#include "core/core_client.h"

namespace jk::core {

void NodeRunTraits::Release(const NodeHandle* handles, std::int32_t count) {
  ReleaseNodes(handles, count);
}

bool NodeRun::FetchItems(NodeHandle list, std::int32_t first) {
  if (!facts_) facts_.reset(new (std::nothrow) ItemFacts[kLength]);
  return refs_.Refill([&](NodeHandle* out, std::int32_t capacity) {
    return GetItems(list, first, out, facts_.get(), capacity);
  });
}

bool NodeRun::AppendTo(NodeHandle list) {
  if (refs_.size() == 0) return true;
  const bool appended = AppendItems(list, refs_.data(), refs_.size());
  refs_.Reset();
  return appended;
}

}  // namespace jk::core
