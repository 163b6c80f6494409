// Date and RefDate: the root, or the node at the reference, as an OLE date. Puts do nothing in
// design mode.
#include "convert/node_time_reader.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

OleDate CJkVariantCtrl::GetDate() {
  return ReadNodeTime(RootNode(), Faults());
}
OleDate CJkVariantCtrl::GetRefDate() {
  return ReadNodeTime(RefNode(), Faults());
}

void CJkVariantCtrl::SetDate(OleDate value) {
  const PackedTime packed = PackTime(value);
  PutScalar(Target::kRoot, NT_TIME, sizeof packed, &packed);
}
void CJkVariantCtrl::SetRefDate(OleDate value) {
  const PackedTime packed = PackTime(value);
  PutScalar(Target::kReference, NT_TIME, sizeof packed, &packed);
}

}  // namespace jk
