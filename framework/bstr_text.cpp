#include "framework/bstr_text.h"

#include <string>

#include "core/ansi_text.h"

namespace jk {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "a BSTR holds UTF-16 units");

BSTR AnsiToNewBstr(const char* text) {
  std::u16string wide;
  if (!AnsiToUtf16(text, wide)) wide.clear();
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
}

bool AnsiToBstr(BSTR* target, const char* text) {
  if (!target || !text) return false;
  std::u16string wide;
  if (!AnsiToUtf16(text, wide)) return false;
  return SysReAllocStringLen(target, reinterpret_cast<const OLECHAR*>(wide.data()),
                             static_cast<UINT>(wide.size())) &&
         *target;
}

}  // namespace jk
