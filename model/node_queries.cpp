// Queries of one node that the property getters share: its description, and its value as a signed
// integer. A null handle is answered without calling the core library; a refusal is recorded.
#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

bool CJkVariantCtrl::NodeInfo(NodeHandle node, NodeRecord& record) {
  if (!node) return false;
  record = NodeRecord{};
  record.handle = node;
  if (CallCore(0, OP_NODE_INFO, &record)) return true;
  RecordLastError();
  return false;
}

template <typename T>
T CJkVariantCtrl::ReadInteger(NodeHandle node) {
  if (!node) return 0;
  T value = 0;
  NodeRecord r{};
  r.handle = node;
  r.type = NT_INT;
  r.size = sizeof(T);
  r.count = 1;
  r.data = &value;
  r.capacity = sizeof(T);
  if (CallCore(0, OP_NODE_READ, &r)) return value;
  RecordLastError();
  return 0;
}

template std::int32_t CJkVariantCtrl::ReadInteger<std::int32_t>(NodeHandle);
template std::int64_t CJkVariantCtrl::ReadInteger<std::int64_t>(NodeHandle);

}  // namespace jk
