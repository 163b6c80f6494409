// Conversions between the system ANSI code page (the control's narrow text) and UTF-16.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace jk {

// Narrows `length` UTF-16 units (or, with -1, up to the terminating zero) into out. False when the
// conversion fails; out is then empty.
bool WideToAnsi(const wchar_t* text, int length, std::string& out);

// A new BSTR holding narrow text converted from the ANSI code page; empty for null or empty text.
// Null only when no memory is left.
BSTR AnsiToNewBstr(const char* text);

}  // namespace jk
