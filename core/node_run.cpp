#include "core/node_run.h"

#include <new>

#include "core/core_client.h"

namespace jk::core {

bool NodeRun::FetchItems(NodeHandle list, std::int32_t first) {
  Release();
  if (!facts_) facts_.reset(new (std::nothrow) ItemFacts[kLength]);
  const std::optional<std::int32_t> got = GetItems(list, first, handles_, facts_.get(), kLength);
  if (!got) return false;
  size_ = *got;
  return true;
}

bool NodeRun::AppendTo(NodeHandle list) {
  if (size_ == 0) return true;
  const bool appended = AppendItems(list, handles_, size_);
  Release();
  return appended;
}

void NodeRun::Release() {
  if (size_ == 0) return;
  ReleaseNodes(handles_, size_);
  size_ = 0;
}

}  // namespace jk::core
