// Reading one node as an OLE date.
#pragma once

#include "convert/packed_time.h"
#include "core/protocol.h"

namespace jk {

class CJkVariantCtrl;

// The node's value as a date: the library converts it to a packed date-time, which is unpacked
// here. 0.0 for a null handle (without calling the library) or on failure, in which case the
// library's error goes to the control's error slot.
OleDate ReadNodeTime(CJkVariantCtrl& control, NodeHandle node);

}  // namespace jk
