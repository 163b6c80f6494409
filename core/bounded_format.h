// Bounded printf-style formatting into narrow and 16-bit buffers. Output that does not fit is cut;
// the result is always zero-terminated (when the capacity is at least 1). Conversions: %s and %hs take
// a narrow, zero-terminated text (widened through the ANSI code page in the 16-bit form), %d a signed
// 32-bit integer, %% a percent sign. A null text argument prints as "(null)".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace jk {

// capacity in bytes; returns the number of characters written, terminator excluded.
int FormatNarrow(char* out, int capacity, const char* format, ...);
int FormatNarrowV(char* out, int capacity, const char* format, std::va_list args);

// capacity in 16-bit characters.
int FormatWide(char16_t* out, int capacity, const char16_t* format, ...);

}  // namespace jk
