// The node at the reference as a scalar: RefInt, RefInt64, RefDouble, RefString and RefId read and
// write it in place (the node keeps its handle, its place and its id); RefType, RefSize, RefNItems
// and RefNChildren describe it. Setters do nothing in design mode.
#include <cstring>

#include "convert/scalar_readers.h"
#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

BOOL CJkVariantCtrl::AssignAtReference(std::int32_t type, std::int32_t size, std::int32_t count,
                                       const void* data) {
  // With no reference node the assignment still goes out, with a null handle, for the library to
  // refuse; the id means nothing then.
  std::int32_t id = 0;
  if (RefNode()) {
    std::optional<core::NodeInfo> info = Describe(RefNode());
    if (!info) return FALSE;
    id = info->id;
  }
  if (!core::Assign(RefNode(), id, {type, size, count}, data)) {
    RecordLastError();
    return FALSE;
  }
  SetModifiedFlag(TRUE);
  return TRUE;
}

std::int32_t CJkVariantCtrl::GetRefInt() {
  return ReadInteger<std::int32_t>(RefNode());
}

void CJkVariantCtrl::SetRefInt(std::int32_t value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_INT, sizeof value, 1, &value);
}

std::int64_t CJkVariantCtrl::GetRefInt64() {
  return ReadInteger<std::int64_t>(RefNode());
}

void CJkVariantCtrl::SetRefInt64(std::int64_t value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_INT, sizeof value, 1, &value);
}

double CJkVariantCtrl::GetRefDouble() {
  return ReadNodeDouble(RefNode(), Faults());
}

void CJkVariantCtrl::SetRefDouble(double value) {
  if (!AmbientUserMode()) return;
  AssignAtReference(NT_REAL, sizeof value, 1, &value);
}

BSTR CJkVariantCtrl::GetRefString() {
  return ReadNodeString(RefNode(), Faults());
}

void CJkVariantCtrl::SetRefString(const char* text) {
  if (!AmbientUserMode()) return;
  const std::int32_t size = text ? static_cast<std::int32_t>(std::strlen(text) + 1) : 0;
  AssignAtReference(NT_STRING, size, 1, text);
}

std::int32_t CJkVariantCtrl::GetRefId() {
  std::optional<core::NodeInfo> info = Describe(RefNode());
  return info ? info->id : 0;
}

void CJkVariantCtrl::SetRefId(std::int32_t id) {
  if (!AmbientUserMode()) return;
  if (RefNode()) core::SetId(RefNode(), id);  // its result is not looked at
  SetModifiedFlag(TRUE);
}

std::int32_t CJkVariantCtrl::GetRefType() {
  std::optional<core::NodeInfo> info = Describe(RefNode());
  return info ? info->type : 0;
}

std::int32_t CJkVariantCtrl::GetRefSize() {
  std::optional<core::NodeInfo> info = Describe(RefNode());
  return info ? info->size : 0;
}

std::int32_t CJkVariantCtrl::GetRefNItems() {
  std::optional<core::NodeInfo> info = Describe(RefNode());
  return info ? info->count : 0;
}

std::int32_t CJkVariantCtrl::GetRefNChildren() {
  std::optional<core::NodeInfo> info = Describe(RefNode());
  return info ? info->children : 0;
}

}  // namespace jk
