// Owner of one VARIANT: initialised on construction, cleared when the owner goes away.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace jk {

class VariantOwner {
 public:
  VariantOwner() { VariantInit(&v_); }
  VariantOwner(const VariantOwner&) = delete;
  VariantOwner& operator=(const VariantOwner&) = delete;
  ~VariantOwner() { VariantClear(&v_); }

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  const VARIANT* operator->() const { return &v_; }
  VARTYPE Type() const { return V_VT(&v_); }

  // Clears the held value and hands out the VARIANT for an out parameter.
  VARIANT* Put() {
    VariantClear(&v_);
    return &v_;
  }

  // Gives the held value to *target (which must be initialised and is cleared first).
  void MoveTo(VARIANT* target) {
    VariantClear(target);
    *target = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

}  // namespace jk
