// The dispatch table of _DJkVariantOCX: the control's members with their DISPIDs (the position in
// the table, from 1), automation types, parameter codes and handlers.
#pragma once

#include "framework/dispatch.h"

namespace jk {

DispatchTable JkVariantDispatchTable();

}  // namespace jk
