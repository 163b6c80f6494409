// Whole values in and out: Variant and RefVariant read any node as a VARIANT and write any supported
// VARIANT (a new root, or in place at the reference); SetArray and SetRefArray build 4-byte integer
// or byte arrays from SAFEARRAYs, converting arrays of VARIANTs element by element.
#include "convert/by_reference.h"
#include "convert/node_to_variant.h"
#include "convert/safe_array_buffer.h"
#include "convert/variant_to_node.h"
#include <utility>

#include "core/core_client.h"
#include "model/error_texts.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

// The 32-bit signed or the 8-bit unsigned buffer of newValue for kind, as use(error, count, data).
template <typename Use>
void WithKindElements(const VARIANT* value, const ArrayKind& kind, Use use) {
  if (kind.wanted == VT_I4) {
    ArrayBuffer<std::int32_t> buffer(value, VT_I4);
    use(buffer.error(), buffer.count(), static_cast<const void*>(buffer.elements()));
  } else {
    ArrayBuffer<std::uint8_t> buffer(value, VT_UI1);
    use(buffer.error(), buffer.count(), static_cast<const void*>(buffer.elements()));
  }
}

}  // namespace

HRESULT CJkVariantCtrl::GetVariant(VARIANT* result) {
  return NodeToVariant(RootNode(), result, Faults());
}

HRESULT CJkVariantCtrl::GetRefVariant(VARIANT* result) {
  return NodeToVariant(RefNode(), result, Faults());
}

void CJkVariantCtrl::SetVariant(const VARIANT& newValue) {
  if (!AmbientUserMode()) return;
  if (NodeRef node = VariantToNode(nodeId, &newValue, Faults())) ReplaceRoot(std::move(node));
}

void CJkVariantCtrl::SetRefVariant(const VARIANT& newValue) {
  if (!AmbientUserMode()) return;
  std::int32_t id = 0;
  if (RefNode()) {
    std::optional<core::NodeInfo> info = Describe(RefNode());
    if (!info) return;
    id = info->id;
  }
  const Dereferenced value(&newValue);
  if (value.get() && V_VT(value.get()) == VT_DATE) {
    SetRefDate(V_DATE(value.get()));  // its own query, assignment, error and modified flag
  } else {
    AssignVariant(RefNode(), id, &newValue, Faults());
  }
  SetModifiedFlag(TRUE);
}

BOOL CJkVariantCtrl::SetArray(const char* type, const VARIANT& newValue) {
  ArrayKind kind;
  if (!ArrayKindFromText(type, &kind)) {
    RecordLastError();
    return FALSE;
  }
  BOOL replaced = FALSE;
  WithKindElements(&newValue, kind, [&](int error, std::int32_t count, const void* elements) {
    if (error) {
      SetLocalError(kUnknownBufferType);
      return;
    }
    if (NodeRef node = core::Create(nodeId, {kind.nodeType, kind.size, count}, elements)) {
      ReplaceRoot(std::move(node));
      replaced = TRUE;
    } else {
      RecordLastError();
    }
  });
  return replaced;
}

BOOL CJkVariantCtrl::SetRefArray(const char* type, const VARIANT& newValue) {
  std::int32_t id = 0;
  if (RefNode()) {
    std::optional<core::NodeInfo> info = Describe(RefNode());
    if (!info) return FALSE;
    id = info->id;
  }
  ArrayKind kind;
  if (!ArrayKindFromText(type, &kind)) {
    RecordLastError();
    return FALSE;
  }
  BOOL assigned = FALSE;
  WithKindElements(&newValue, kind, [&](int error, std::int32_t count, const void* elements) {
    if (error) {
      SetLocalError(kUnknownBufferType);
      return;
    }
    // A refused assignment changed nothing: it is reported, not answered with success.
    if (core::Assign(RefNode(), id, {kind.nodeType, kind.size, count}, elements)) {
      assigned = TRUE;
    } else {
      RecordLastError();
    }
  });
  if (assigned) SetModifiedFlag(TRUE);
  return assigned;
}

}  // namespace jk
