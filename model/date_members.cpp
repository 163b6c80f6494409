// Date and RefDate: the root, or the node at the reference, as an OLE date. Puts do nothing in
// design mode.
#include "convert/node_time_reader.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

OleDate CJkVariantCtrl::GetDate() {
  return ReadNodeTime(RootNode(), Faults());
}

void CJkVariantCtrl::SetDate(OleDate value) {
  if (!AmbientUserMode()) return;
  PackedTime packed = PackTime(value);
  CreateRoot(NT_TIME, sizeof packed, &packed);
}

OleDate CJkVariantCtrl::GetRefDate() {
  return ReadNodeTime(RefNode(), Faults());
}

void CJkVariantCtrl::SetRefDate(OleDate value) {
  if (!AmbientUserMode()) return;
  PackedTime packed = PackTime(value);
  AssignAtReference(NT_TIME, sizeof packed, 1, &packed);
}

}  // namespace jk
