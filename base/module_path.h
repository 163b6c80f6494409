// The full path of a loaded module, at any length.
#pragma once

#include <windows.h>

#include <string>

namespace jk {

// GetModuleFileNameW into a buffer that grows until the path fits; empty when there is none.
inline std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut: try a larger buffer
  }
}

}  // namespace jk
