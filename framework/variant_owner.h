// Owner of one VARIANT: initialised on construction, cleared when the owner goes away.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/unique_any.h"

namespace jk {

struct VariantTraits {
  using Type = VARIANT;
  static VARIANT Invalid() {
    VARIANT v;
    VariantInit(&v);
    return v;
  }
  static bool IsValid(const VARIANT& v) { return V_VT(&v) != VT_EMPTY; }
  static void Close(VARIANT& v) { VariantClear(&v); }
};

// Handed out by address, as the platform's calls take it.
class VariantOwner : public UniqueAny<VariantTraits> {
 public:
  VARIANT* Get() { return Slot(); }
  const VARIANT* Get() const { return Slot(); }
  VARIANT* operator->() { return Slot(); }
  const VARIANT* operator->() const { return Slot(); }
  VARTYPE Type() const { return V_VT(Slot()); }

  // Gives the held value to *target (which must be initialised and is cleared first).
  void MoveTo(VARIANT* target) {
    VariantClear(target);
    *target = Detach();
  }
};

}  // namespace jk
