// Storing a value at the root or at the reference: the root is replaced by a new node, the
// reference's node is assigned in place and keeps its place and id. The puts of the scalar
// properties, and SetArray and SetRefArray, all come through here.
#include <utility>

#include "convert/safe_array_buffer.h"
#include "convert/variant_to_node.h"
#include "core/core_client.h"
#include "model/error_texts.h"
#include "model/node_place.h"
#include "model/reference_cursor.h"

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

// With no reference node the assignment still goes out, with a null handle, for the library to
// refuse.
BOOL ReferenceCursor::Store(std::int32_t id, const core::ValueShape& shape, const void* data) {
  if (!core::Assign(RefNode(), id, shape, data)) {
    errors_.RecordLastError();
    return FALSE;
  }
  host_.SetModifiedFlag(TRUE);
  return TRUE;
}

BOOL NodePlace::Put(const core::ValueShape& shape, const void* data) {
  const std::optional<std::int32_t> id = IdAt();
  return id && Store(*id, shape, data);
}

void NodePlace::PutScalar(std::int32_t type, std::int32_t size, const void* data) {
  if (!host_.AmbientUserMode()) return;
  Put({type, size, 1}, data);
}

BOOL NodePlace::SetArray(const char* type, const VARIANT& newValue) {
  const std::optional<std::int32_t> id = IdAt();
  if (!id) return FALSE;
  ArrayKind kind;
  if (!ArrayKindFromText(type, &kind)) {
    errors_.RecordLastError();
    return FALSE;
  }
  BOOL stored = FALSE;
  WithKindElements(&newValue, kind, [&](int error, std::int32_t count, const void* elements) {
    if (error) {
      errors_.SetLocalError(kUnknownBufferType);
      return;
    }
    // A refused store changed nothing: it is reported, not answered with success.
    stored = Store(*id, {kind.nodeType, kind.size, count}, elements);
  });
  return stored;
}

}  // namespace jk
