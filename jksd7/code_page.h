// Narrow text is text of the system's ANSI code page. On Windows the conversions are the system's
// (MultiByteToWideChar and WideCharToMultiByte with CP_ACP, default flags); on other systems, where
// there is no ANSI code page, Windows-1252 stands in for it, built in.
#pragma once

#include <cstddef>
#include <string>

namespace jksd7 {

std::u16string AnsiToWide(const char* text, std::size_t length);

// Characters the code page cannot represent become what the system makes of them ('?' in the
// built-in Windows-1252, one per character).
std::string WideToAnsi(const char16_t* text, std::size_t length);

// Whether a byte starts a two-byte character of the code page (never, in Windows-1252).
bool IsAnsiLeadByte(unsigned char byte);

}  // namespace jksd7
