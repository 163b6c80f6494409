// The one conversion between the system's ANSI code page, in which both modules keep narrow text,
// and UTF-16. On Windows it is the system's own (MultiByteToWideChar and WideCharToMultiByte with
// CP_ACP, default flags: characters the code page lacks become its default character, or a near
// one). Off Windows (the native builds of the portable parts) there is no ANSI code page;
// Windows-1252, what Windows and Wine give with an English locale, stands in for it, built in: each
// UTF-16 unit it lacks becomes '?' (the system maps some of them to a near character instead, such
// as U+0100 to 'A'; the stand-in does not).
// ASCII reads the same in every ANSI code page, so text of ASCII alone is copied unit by unit and
// the code page is asked only for other text.
#pragma once

#include <cstddef>
#include <string>

namespace jk {

// Whether length units of text are all ASCII.
bool IsAscii(const char* text, std::size_t length);
bool IsAscii(const char16_t* text, std::size_t length);

// Widens length bytes of narrow text (zero bytes included). False when the code page cannot convert
// them; out is then empty.
bool AnsiToUtf16(const char* text, std::size_t length, std::u16string& out);

// Widens zero-terminated narrow text; null text is empty.
bool AnsiToUtf16(const char* text, std::u16string& out);

// Narrows length UTF-16 units. False when the code page cannot convert them; out is then empty.
bool Utf16ToAnsi(const char16_t* text, std::size_t length, std::string& out);

// Whether a byte starts a two-byte character of the code page (never, in Windows-1252).
bool IsAnsiLeadByte(unsigned char byte);

}  // namespace jk
