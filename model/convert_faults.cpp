// What the error slot says when a conversion reports a fault.
#include "model/error_slot.h"
#include "model/error_texts.h"

namespace jk {

void ErrorSlot::SlotFaults::Report(ConvertFault fault) const {
  switch (fault) {
    case ConvertFault::kLibrary:
      slot_.RecordLastError();
      break;
    case ConvertFault::kUnsupportedVariantType:
      slot_.SetLocalError(kUnsupportedVariantType);
      break;
    case ConvertFault::kNestingTooDeep:
      slot_.SetLocalError(kNestingTooDeep);
      break;
    case ConvertFault::kTextTooLong:
      slot_.SetLocalError(kTextTooLong, JK_ENOMEM);
      break;
  }
}

}  // namespace jk
