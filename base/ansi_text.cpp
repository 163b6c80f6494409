/*
 * Converts text in both directions through public functions that share the same steps: empty the
 * output, accept null or empty input as success, copy pure ASCII directly, and hand other text to
 * SystemToUtf16 or SystemToAnsi. Those two helpers, like IsAnsiLeadByte, have one body over the
 * Windows API and one for other platforms, where the conversions use a built-in table. The helpers
 * may leave a partly prepared output when they fail, because their callers clear it.
 */
#include "base/ansi_text.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace jk {

bool IsAscii(const char* text, std::size_t length) {
  // The cast matters where char is signed: byte 0xE9 would compare as -23 there and pass as ASCII.
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool IsAscii(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 0x80) return false;
  return true;
}

#ifdef _WIN32

namespace {

bool SystemToUtf16(const char* text, std::size_t length, std::u16string& out) {
  // The API counts in int. A larger length would be changed by the cast, and a count of -1 would
  // mean zero-terminated text.
  if (length > INT_MAX) return false;
  const int bytes = static_cast<int>(length);
  // With no buffer this call only answers the size needed; the second call fills a buffer of that
  // size.
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  const int written =
      MultiByteToWideChar(CP_ACP, 0, text, bytes, reinterpret_cast<wchar_t*>(out.data()), needed);
  if (written <= 0) return false;
  out.resize(static_cast<std::size_t>(written));
  return true;
}

bool SystemToAnsi(const char16_t* text, std::size_t length, std::string& out) {
  if (length > INT_MAX) return false;
  const auto* wide = reinterpret_cast<const wchar_t*>(text);
  const int units = static_cast<int>(length);
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  const int written = WideCharToMultiByte(CP_ACP, 0, wide, units, out.data(), needed, nullptr, nullptr);
  if (written <= 0) return false;
  out.resize(static_cast<std::size_t>(written));
  return true;
}

}  // namespace

bool IsAnsiLeadByte(unsigned char byte) {
  return IsDBCSLeadByte(byte) != 0;
}

#else

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes it leaves undefined map to the same code point, as
// Windows maps them. Every other byte is its own Latin-1 code point.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ToWindows1252(char16_t c) {
  // Units 0x80 to 0x9F must go through the table: U+0081 is found at index 1 and gives byte 0x81,
  // but U+0080 is not in it and gives '?'. U+20AC, at index 0, gives 0x80.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool SystemToUtf16(const char* text, std::size_t length, std::u16string& out) {
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Byte 0x93 reads entry 19 and becomes U+201C. The unit is appended, so out must arrive empty.
    out.push_back(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b));
  }
  return true;
}

bool SystemToAnsi(const char16_t* text, std::size_t length, std::string& out) {
  out.reserve(length);
  // Each unit on its own: the halves of a surrogate pair are two characters the code page lacks, as
  // the system counts them.
  for (std::size_t i = 0; i < length; ++i) out.push_back(ToWindows1252(text[i]));
  return true;
}

}  // namespace

bool IsAnsiLeadByte(unsigned char) {
  return false;
}

#endif

bool AnsiToUtf16(const char* text, std::size_t length, std::u16string& out) {
  out.clear();
  if (!text || length == 0) return true;
  if (IsAscii(text, length)) {
    out.assign(text, text + length);
    return true;
  }
  if (SystemToUtf16(text, length, out)) return true;
  out.clear();
  return false;
}

bool AnsiToUtf16(const char* text, std::u16string& out) {
  // char_traits::length must not be given null, so null becomes length 0 here.
  return AnsiToUtf16(text, text ? std::char_traits<char>::length(text) : 0, out);
}

bool Utf16ToAnsi(const char16_t* text, std::size_t length, std::string& out) {
  out.clear();
  if (!text || length == 0) return true;
  if (IsAscii(text, length)) {
    out.assign(text, text + length);
    return true;
  }
  if (SystemToAnsi(text, length, out)) return true;
  out.clear();
  return false;
}

}  // namespace jk
