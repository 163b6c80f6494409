#include "model/ansi_to_bstr.h"

namespace jk {

bool AnsiToBstr(BSTR* target, const char* text) {
  if (!target || !text) return false;
  // Characters with the terminator.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return false;
  if (!SysReAllocStringLen(target, nullptr, static_cast<UINT>(n - 1)) || !*target) return false;
  MultiByteToWideChar(CP_ACP, 0, text, -1, *target, n);
  (*target)[n - 1] = 0;
  return true;
}

}  // namespace jk
