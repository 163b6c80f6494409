#include "core/node_batch.h"

#include "core/core_client.h"

namespace jk::core {

NodeBatch::~NodeBatch() {
  if (!handles_.empty()) ReleaseNodes(handles_.data(), size());
}

}  // namespace jk::core
