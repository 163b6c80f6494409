// The node at the reference as a scalar: RefInt, RefInt64, RefDouble, RefString and RefId read and
// write it in place (the node keeps its handle, its place and its id); RefType, RefSize, RefNItems
// and RefNChildren describe it. Setters do nothing in design mode.
#include <cstring>

#include "convert/scalar_readers.h"
#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

BOOL CJkVariantCtrl::AssignAtReference(std::int32_t type, std::int32_t size, std::int32_t count,
                                       const void* data) {
  // With no reference node the assignment still goes out, with a null handle, for the library to
  // refuse; the id means nothing then.
  std::int32_t id = 0;
  if (refNode) {
    NodeRecord info{};
    if (!NodeInfo(refNode, info)) return FALSE;
    id = info.id;
  }
  NodeRecord r{};
  r.handle = refNode;
  r.id = id;
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = const_cast<void*>(data);
  if (!CallCore(0, OP_NODE_ASSIGN, &r)) {
    RecordLastError();
    return FALSE;
  }
  SetModifiedFlag(TRUE);
  return TRUE;
}

std::int32_t CJkVariantCtrl::GetRefInt() {
  return ReadInteger<std::int32_t>(refNode);
}

void CJkVariantCtrl::SetRefInt(std::int32_t value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_INT, sizeof value, 1, &value);
}

std::int64_t CJkVariantCtrl::GetRefInt64() {
  return ReadInteger<std::int64_t>(refNode);
}

void CJkVariantCtrl::SetRefInt64(std::int64_t value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_INT, sizeof value, 1, &value);
}

double CJkVariantCtrl::GetRefDouble() {
  return ReadNodeDouble(*this, refNode);
}

void CJkVariantCtrl::SetRefDouble(double value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_REAL, sizeof value, 1, &value);
}

BSTR CJkVariantCtrl::GetRefString() {
  return ReadNodeString(*this, refNode);
}

void CJkVariantCtrl::SetRefString(const char* text) {
  if (!AmbientUserMode()) return;
  const std::int32_t size = text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
  AssignAtReference(NT_STRING, size, 1, text);
}

std::int32_t CJkVariantCtrl::GetRefId() {
  NodeRecord info{};
  return NodeInfo(refNode, info) ? info.id : 0;
}

void CJkVariantCtrl::SetRefId(std::int32_t id) {
  if (!AmbientUserMode()) return;
  if (refNode) {
    IdRecord r{};
    r.handle = refNode;
    r.id = id;
    CallCore(0, OP_NODE_SET_ID, &r);  // its result is not looked at
  }
  SetModifiedFlag(TRUE);
}

std::int32_t CJkVariantCtrl::GetRefType() {
  NodeRecord info{};
  return NodeInfo(refNode, info) ? info.type : 0;
}

std::int32_t CJkVariantCtrl::GetRefSize() {
  NodeRecord info{};
  return NodeInfo(refNode, info) ? info.size : 0;
}

std::int32_t CJkVariantCtrl::GetRefNItems() {
  NodeRecord info{};
  return NodeInfo(refNode, info) ? info.count : 0;
}

std::int32_t CJkVariantCtrl::GetRefNChildren() {
  NodeRecord info{};
  return NodeInfo(refNode, info) ? info.children : 0;
}

}  // namespace jk
