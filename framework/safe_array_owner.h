// Owners of SAFEARRAYs: an array being built (destroyed unless handed on) and an array's storage
// locked for reading or writing (unlocked when the owner goes).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/unique_any.h"

namespace jk {

using SafeArrayOwner = UniqueAny<HandleTraits<SAFEARRAY*, SafeArrayDestroy>>;
using SafeArrayAccess = UniqueAny<HandleTraits<SAFEARRAY*, SafeArrayUnaccessData>>;

// Locks array's storage into *data; the owner it gives back unlocks it. Holds nothing, and *data is
// null, when the array is null or its storage cannot be locked.
inline SafeArrayAccess AccessData(SAFEARRAY* array, void** data) {
  *data = nullptr;
  if (!array || FAILED(SafeArrayAccessData(array, data))) {
    *data = nullptr;
    return SafeArrayAccess();
  }
  return SafeArrayAccess(array);
}

}  // namespace jk
