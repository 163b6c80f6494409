// BSTRs of narrow text of the ANSI code page (converted by base/ansi_text.h).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace jk {

// A new BSTR holding narrow text converted from the ANSI code page; empty for null or empty text,
// or text the code page cannot convert. Null only when no memory is left.
BSTR AnsiToNewBstr(const char* text);

// Converts text (zero-terminated) into *target, reusing or replacing the BSTR it holds. False when
// the text cannot be converted or no string can be had; *target is then as it was, or (when the
// reallocation itself failed) as SysReAllocStringLen left it.
bool AnsiToBstr(BSTR* target, const char* text);

}  // namespace jk
