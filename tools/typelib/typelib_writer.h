// Writes the type library JKVARIANT_OCXLib from the control's dispatch table: the dispatch
// interface _DJkVariantOCX (its methods, then its properties), the empty event interface
// _DJkVariantOCXEvents and the coclass JkVariantOCX.
#pragma once

#include <windows.h>

#include "framework/dispatch.h"

namespace jk {

// Creates (or replaces) the type library file at path. On failure answers the failing call's
// HRESULT and names that call in *step.
HRESULT WriteTypeLibrary(const wchar_t* path, DispatchTable table, const char** step);

}  // namespace jk
