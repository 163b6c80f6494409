// Owner of one BSTR: freed when the owner goes away.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/unique_any.h"

namespace jk {

using BstrOwner = UniqueAny<HandleTraits<BSTR, SysFreeString>>;

inline UINT Length(const BstrOwner& s) {
  return SysStringLen(s.Get());
}

}  // namespace jk
