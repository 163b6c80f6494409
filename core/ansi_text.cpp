#include "core/ansi_text.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace jk {

bool IsAscii(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool IsAscii(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 0x80) return false;
  return true;
}

bool AnsiToUtf16(const char* text, std::u16string& out) {
  out.clear();
  if (!text) return true;
  const std::size_t length = std::char_traits<char>::length(text);
  if (IsAscii(text, length)) {
    out.assign(text, text + length);
    return true;
  }
#ifdef _WIN32
  // Characters with the terminator.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out.data()), n);
  out.resize(static_cast<std::size_t>(n - 1));
#else
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
#endif
  return true;
}

bool Utf16ToAnsi(const char16_t* text, std::size_t length, std::string& out) {
  out.clear();
  if (!text || length == 0) return true;
  if (length > INT_MAX) return false;
  if (IsAscii(text, length)) {
    out.assign(text, text + length);
    return true;
  }
#ifdef _WIN32
  const auto* wide = reinterpret_cast<const wchar_t*>(text);
  const int units = static_cast<int>(length);
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  const int written = WideCharToMultiByte(CP_ACP, 0, wide, units, out.data(), needed, nullptr, nullptr);
  if (written <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(written));
#else
  for (std::size_t i = 0; i < length; ++i) out.push_back(text[i] < 0x100 ? static_cast<char>(text[i]) : '?');
#endif
  return true;
}

}  // namespace jk
