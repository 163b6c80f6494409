// Whole values in and out: Variant and RefVariant read any node as a VARIANT and write any supported
// VARIANT (a new root, or in place at the reference); SetArray and SetRefArray build 4-byte integer
// or byte arrays from SAFEARRAYs (value_store.cpp).
#include <utility>

#include "convert/node_to_variant.h"
#include "convert/variant_to_node.h"
#include "model/control_root.h"
#include "model/reference_cursor.h"

namespace jk {

HRESULT NodePlace::GetVariant(VARIANT* result) {
  return NodeToVariant(Node(), result, errors_.Faults());
}

void ControlRoot::SetVariant(const VARIANT& newValue) {
  if (!host_.AmbientUserMode()) return;
  if (NodeRef node = VariantToNode(nodeId, &newValue, Faults())) ReplaceRoot(std::move(node));
}

// The control is marked modified whether or not the assignment was made.
void ReferenceCursor::SetVariant(const VARIANT& newValue) {
  if (!host_.AmbientUserMode()) return;
  const std::optional<std::int32_t> id = IdAt();
  if (!id) return;
  AssignVariant(RefNode(), *id, &newValue, errors_.Faults());
  host_.SetModifiedFlag(TRUE);
}

}  // namespace jk
