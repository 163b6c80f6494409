// Date and RefDate: the root, or the node at the reference, as an OLE date. Puts do nothing in
// design mode.
#include "base/packed_time.h"
#include "convert/node_time_reader.h"
#include "model/node_place.h"

namespace jk {

OleDate NodePlace::GetDate() {
  return ReadNodeTime(Node(), errors_.Faults());
}

void NodePlace::SetDate(OleDate value) {
  const PackedTime packed = PackTime(value);
  PutScalar(NT_TIME, sizeof packed, &packed);
}

}  // namespace jk
