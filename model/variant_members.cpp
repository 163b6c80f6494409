// Whole values in and out: Variant and RefVariant read any node as a VARIANT and write any supported
// VARIANT (a new root, or in place at the reference); SetArray and SetRefArray build 4-byte integer
// or byte arrays from SAFEARRAYs (value_store.cpp).
#include <utility>

#include "convert/node_to_variant.h"
#include "convert/variant_to_node.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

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

// The control is marked modified whether or not the assignment was made.
void CJkVariantCtrl::SetRefVariant(const VARIANT& newValue) {
  if (!AmbientUserMode()) return;
  const std::optional<std::int32_t> id = IdAt(Target::kReference);
  if (!id) return;
  AssignVariant(RefNode(), *id, &newValue, Faults());
  SetModifiedFlag(TRUE);
}

BOOL CJkVariantCtrl::SetArray(const char* type, const VARIANT& newValue) {
  return PutArray(Target::kRoot, type, newValue);
}
BOOL CJkVariantCtrl::SetRefArray(const char* type, const VARIANT& newValue) {
  return PutArray(Target::kReference, type, newValue);
}

}  // namespace jk
