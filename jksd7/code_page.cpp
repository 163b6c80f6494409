#include "jksd7/code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace jksd7 {

#ifdef _WIN32

std::u16string AnsiToWide(const char* text, std::size_t length) {
  std::u16string out;
  if (length == 0) return out;
  const int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

std::string WideToAnsi(const char16_t* text, std::size_t length) {
  std::string out;
  if (length == 0) return out;
  const auto* wide = reinterpret_cast<const wchar_t*>(text);
  const int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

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
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::u16string AnsiToWide(const char* text, std::size_t length) {
  std::u16string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    out.push_back(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

std::string WideToAnsi(const char16_t* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    // A surrogate pair is one character the code page lacks.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    out.push_back(ToWindows1252(c));
  }
  return out;
}

bool IsAnsiLeadByte(unsigned char) {
  return false;
}

#endif

}  // namespace jksd7
