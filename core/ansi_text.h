// The one conversion between the system's ANSI code page, in which the control keeps all narrow
// text, and UTF-16 (MultiByteToWideChar and WideCharToMultiByte with CP_ACP). Off Windows, where
// there is no ANSI code page (native builds), each byte stands for the code point of its value.
// ASCII reads the same in every ANSI code page, so text of ASCII alone is converted unit by unit and
// the code page is asked only for other text.
#pragma once

#include <cstddef>
#include <string>

namespace jk {

// Whether length units of text are all ASCII.
bool IsAscii(const char* text, std::size_t length);
bool IsAscii(const char16_t* text, std::size_t length);

// Widens zero-terminated narrow text. False when the code page cannot convert it; out is then
// empty.
bool AnsiToUtf16(const char* text, std::u16string& out);

// Narrows length UTF-16 units. False when the code page cannot convert them; out is then empty.
bool Utf16ToAnsi(const char16_t* text, std::size_t length, std::string& out);

}  // namespace jk
