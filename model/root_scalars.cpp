// The properties that replace the root with a scalar, read it back, and describe it: Int, Int64,
// Double, String, Id, Type, Size, NItems, NChildren. Puts do nothing in design mode.
#include <cstring>
#include <utility>

#include "convert/scalar_readers.h"
#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

void CJkVariantCtrl::CreateRoot(std::int32_t type, std::int32_t size, const void* data) {
  if (NodeRef node = core::Create(nodeId, {type, size, 1}, data)) {
    ReplaceRoot(std::move(node));
  } else {
    RecordLastError();
  }
}

std::int32_t CJkVariantCtrl::GetInt() {
  return ReadInteger<std::int32_t>(RootNode());
}

std::int64_t CJkVariantCtrl::GetInt64() {
  return ReadInteger<std::int64_t>(RootNode());
}

double CJkVariantCtrl::GetDouble() {
  return ReadNodeDouble(RootNode(), Faults());
}

BSTR CJkVariantCtrl::GetString() {
  return ReadNodeString(RootNode(), Faults());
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
  if (RootNode()) {
    core::SetId(RootNode(), id);
    nodeId = id;
  }
  SetModifiedFlag(TRUE);
}

std::int32_t CJkVariantCtrl::GetType() {
  std::optional<core::NodeInfo> info = Describe(RootNode());
  return info ? info->type : 0;
}

std::int32_t CJkVariantCtrl::GetSize() {
  std::optional<core::NodeInfo> info = Describe(RootNode());
  return info ? info->size : 0;
}

std::int32_t CJkVariantCtrl::GetNItems() {
  std::optional<core::NodeInfo> info = Describe(RootNode());
  return info ? info->count : 0;
}

std::int32_t CJkVariantCtrl::GetNChildren() {
  std::optional<core::NodeInfo> info = Describe(RootNode());
  return info ? info->children : 0;
}

}  // namespace jk
