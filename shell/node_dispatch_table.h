// The dispatch table of _DJkVariantNode: the node object's members with their DISPIDs (the position
// in the table, from 1, but for the default member Item, DISPID 0, and _NewEnum, DISPID -4),
// automation types, parameter codes and handlers.
#pragma once

#include "framework/dispatch.h"

namespace jk {

DispatchTable JkVariantNodeDispatchTable();

}  // namespace jk
