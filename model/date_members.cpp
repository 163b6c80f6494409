// Date and RefDate: the root, or the node at the reference, as an OLE date. Puts do nothing in
// design mode.
#include "model/control_root.h"
#include "model/reference_cursor.h"

namespace jk {

OleDate ControlRoot::GetDate() {
  return ReadDate();
}
OleDate ReferenceCursor::GetRefDate() {
  return ReadDate();
}

void ControlRoot::SetDate(OleDate value) {
  PutDate(value);
}
void ReferenceCursor::SetRefDate(OleDate value) {
  PutDate(value);
}

}  // namespace jk
