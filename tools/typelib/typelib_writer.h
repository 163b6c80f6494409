// Writes the type library JKVARIANT_OCXLib from the dispatch tables of the module's classes: the
// control's dispatch interface _DJkVariantOCX (its methods, then its properties), the empty event
// interface _DJkVariantOCXEvents and the coclass JkVariantOCX; then the text object's dispatch
// interface _DJkVariantText and the coclass JkVariantText; then the node object's dispatch interface
// _DJkVariantNode and the coclass JkVariantNode.
#pragma once

#include <windows.h>

#include "framework/dispatch.h"

namespace jk {

// Creates (or replaces) the type library file at path. On failure answers the failing call's
// HRESULT and names that call in *step.
HRESULT WriteTypeLibrary(const wchar_t* path, DispatchTable table, DispatchTable textTable,
                         DispatchTable nodeTable, const char** step);

}  // namespace jk
