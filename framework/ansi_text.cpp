#include "framework/ansi_text.h"

#include <windows.h>

namespace jk {

bool WideToAnsi(const wchar_t* text, int length, std::string& out) {
  out.clear();
  if (!text || length == 0) return true;
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), needed, nullptr, nullptr);
  if (written <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(written));
  // A length of -1 counts the terminator in; the string keeps only the text.
  if (length < 0 && !out.empty() && out.back() == '\0') out.pop_back();
  return true;
}

BSTR AnsiToNewBstr(const char* text) {
  if (!text || !*text) return SysAllocStringLen(nullptr, 0);
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return SysAllocStringLen(nullptr, 0);
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (!s) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, text, -1, s, n);
  s[n - 1] = 0;
  return s;
}

}  // namespace jk
