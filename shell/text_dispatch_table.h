// The dispatch table of _DJkVariantText: the text object's members with their DISPIDs (the position
// in the table, from 1), automation types, parameter codes and handlers.
#pragma once

#include "framework/dispatch.h"

namespace jk {

DispatchTable JkVariantTextDispatchTable();

}  // namespace jk
