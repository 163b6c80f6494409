// Storing a value at the root or at the reference: the root is replaced by a new node, the
// reference's node is assigned in place and keeps its place and id. The puts of the scalar
// properties, of Id and RefId, and SetArray and SetRefArray all come through here.
#include <utility>

#include "convert/safe_array_buffer.h"
#include "convert/variant_to_node.h"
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

BOOL CJkVariantCtrl::Store(Target target, std::int32_t id, const core::ValueShape& shape, const void* data) {
  if (target == Target::kRoot) {
    NodeRef node = core::Create(id, shape, data);
    if (!node) {
      RecordLastError();
      return FALSE;
    }
    ReplaceRoot(std::move(node));
    return TRUE;
  }
  // With no reference node the assignment still goes out, with a null handle, for the library to
  // refuse.
  if (!core::Assign(RefNode(), id, shape, data)) {
    RecordLastError();
    return FALSE;
  }
  SetModifiedFlag(TRUE);
  return TRUE;
}

BOOL CJkVariantCtrl::Put(Target target, const core::ValueShape& shape, const void* data) {
  const std::optional<std::int32_t> id = IdAt(target);
  return id && Store(target, *id, shape, data);
}

void CJkVariantCtrl::PutScalar(Target target, std::int32_t type, std::int32_t size, const void* data) {
  if (!AmbientUserMode()) return;
  Put(target, {type, size, 1}, data);
}

void CJkVariantCtrl::PutId(Target target, std::int32_t id) {
  if (!AmbientUserMode()) return;
  if (const NodeHandle node = Node(target)) {
    core::SetId(node, id);  // its result is not looked at
    if (target == Target::kRoot) nodeId = id;
  }
  SetModifiedFlag(TRUE);
}

BOOL CJkVariantCtrl::PutArray(Target target, const char* type, const VARIANT& newValue) {
  const std::optional<std::int32_t> id = IdAt(target);
  if (!id) return FALSE;
  ArrayKind kind;
  if (!ArrayKindFromText(type, &kind)) {
    RecordLastError();
    return FALSE;
  }
  BOOL stored = FALSE;
  WithKindElements(&newValue, kind, [&](int error, std::int32_t count, const void* elements) {
    if (error) {
      SetLocalError(kUnknownBufferType);
      return;
    }
    // A refused store changed nothing: it is reported, not answered with success.
    stored = Store(target, *id, {kind.nodeType, kind.size, count}, elements);
  });
  return stored;
}

BOOL CJkVariantCtrl::AssignAtReference(std::int32_t type, std::int32_t size, std::int32_t count,
                                       const void* data) {
  return Put(Target::kReference, {type, size, count}, data);
}

}  // namespace jk
