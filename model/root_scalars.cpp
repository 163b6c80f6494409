// The properties that replace the root with a scalar, read it back, and describe it: Int, Int64,
// Double, String, Id, Type, Size, NItems, NChildren. Puts do nothing in design mode.
#include <cstring>

#include "convert/scalar_readers.h"
#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

void CJkVariantCtrl::CreateRoot(std::int32_t type, std::int32_t size, const void* data) {
  NodeRecord r{};
  r.id = nodeId;
  r.type = type;
  r.size = size;
  r.count = 1;
  r.data = const_cast<void*>(data);
  if (CallCore(0, OP_NODE_CREATE, &r)) {
    ReplaceRoot(r.handle);
  } else {
    RecordLastError();
  }
}

std::int32_t CJkVariantCtrl::GetInt() {
  return ReadInteger<std::int32_t>(rootNode);
}

std::int64_t CJkVariantCtrl::GetInt64() {
  return ReadInteger<std::int64_t>(rootNode);
}

double CJkVariantCtrl::GetDouble() {
  return ReadNodeDouble(*this, rootNode);
}

BSTR CJkVariantCtrl::GetString() {
  return ReadNodeString(*this, rootNode);
}

void CJkVariantCtrl::SetInt(std::int32_t value) {
  if (!AmbientUserMode()) return;
  CreateRoot(NT_INT, sizeof value, &value);
}

void CJkVariantCtrl::SetInt64(std::int64_t value) {
  if (!AmbientUserMode()) return;
  CreateRoot(NT_INT, sizeof value, &value);
}

void CJkVariantCtrl::SetDouble(double value) {
  if (!AmbientUserMode()) return;
  CreateRoot(NT_REAL, sizeof value, &value);
}

void CJkVariantCtrl::SetString(const char* text) {
  if (!AmbientUserMode()) return;
  // The terminating zero is counted; null text makes a string node without data.
  CreateRoot(NT_STRING, text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0, text);
}

std::int32_t CJkVariantCtrl::GetId() {
  return nodeId;
}

void CJkVariantCtrl::SetId(std::int32_t id) {
  if (!AmbientUserMode()) return;
  if (rootNode) {
    IdRecord r{};
    r.handle = rootNode;
    r.id = id;
    CallCore(0, OP_NODE_SET_ID, &r);
    nodeId = id;
  }
  SetModifiedFlag(TRUE);
}

std::int32_t CJkVariantCtrl::GetType() {
  NodeRecord r;
  return NodeInfo(rootNode, r) ? r.type : 0;
}

std::int32_t CJkVariantCtrl::GetSize() {
  NodeRecord r;
  return NodeInfo(rootNode, r) ? r.size : 0;
}

std::int32_t CJkVariantCtrl::GetNItems() {
  NodeRecord r;
  return NodeInfo(rootNode, r) ? r.count : 0;
}

std::int32_t CJkVariantCtrl::GetNChildren() {
  NodeRecord r;
  return NodeInfo(rootNode, r) ? r.children : 0;
}

}  // namespace jk
