#include "framework/bstr_text.h"

#include <climits>
#include <string>

#include "base/ansi_text.h"

namespace jk {

static_assert(sizeof(OLECHAR) == sizeof(char16_t), "a BSTR holds UTF-16 units");

BSTR AnsiToNewBstr(const char* text) {
  const std::size_t length = text ? std::char_traits<char>::length(text) : 0;
  if (IsAscii(text, length) && length <= UINT_MAX) {
    // Straight into the string: no wide copy in between.
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result)
      for (std::size_t i = 0; i < length; ++i) result[i] = static_cast<OLECHAR>(text[i]);
    return result;
  }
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
