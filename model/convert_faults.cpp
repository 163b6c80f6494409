// What the error slot says when a conversion reports a fault.
#include "model/error_texts.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

void CJkVariantCtrl::SlotFaults::Report(ConvertFault fault) const {
  switch (fault) {
    case ConvertFault::kLibrary:
      control_.RecordLastError();
      break;
    case ConvertFault::kUnsupportedVariantType:
      control_.SetLocalError(kUnsupportedVariantType);
      break;
    case ConvertFault::kNestingTooDeep:
      control_.SetLocalError(kNestingTooDeep);
      break;
    case ConvertFault::kTextTooLong:
      control_.SetLocalError(kTextTooLong, JK_ENOMEM);
      break;
  }
}

}  // namespace jk
