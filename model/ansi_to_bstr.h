// Narrow text of the ANSI code page into a caller's BSTR.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace jk {

// Converts text (zero-terminated, CP_ACP) into *target, reusing or replacing the BSTR it holds.
// False when the text cannot be converted or no string can be had; *target is then as it was, or
// (when the reallocation itself failed) as SysReAllocStringLen left it.
bool AnsiToBstr(BSTR* target, const char* text);

}  // namespace jk
