// Reading one node as an OLE date.
#pragma once

#include "convert/convert_fault.h"
#include "base/packed_time.h"
#include "base/protocol.h"

namespace jk {

// The node's value as a date: the library converts it to a packed date-time, which is unpacked
// here. 0.0 for a null handle (without calling the library) or on failure, which is reported as a
// library fault.
OleDate ReadNodeTime(NodeHandle node, const FaultSink& faults);

}  // namespace jk
