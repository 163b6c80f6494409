// Values passed by reference. Clients hand variables over by reference: script engines as
// VT_BYREF|VT_VARIANT, a fixed-size VBScript array as VT_BYREF|VT_ARRAY|VT_VARIANT, VBA's typed
// variables as VT_BYREF|VT_I4, VT_BYREF|VT_ARRAY|VT_I4 and the like. The dispatch layer hands a
// VARIANT argument on as the caller passed it, and every conversion of a VARIANT into a node looks
// through them here, the one place, at the top as for each element of an array of VARIANTs.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace jk {

// The plain VARIANT a value stands for. VT_BYREF|VT_VARIANT is followed to the VARIANT it points at
// (one level); then a by-reference scalar, date, text or array becomes a VARIANT of that type
// holding the value referred to. Other by-reference forms (objects, VT_DECIMAL, a VARIANT behind
// two VT_BYREF|VT_VARIANT levels) are left as they are, for the conversions to refuse.
class Dereferenced {
 public:
  explicit Dereferenced(const VARIANT* value);
  Dereferenced(const Dereferenced&) = delete;
  Dereferenced& operator=(const Dereferenced&) = delete;

  // Null when value is null or a by-reference pointer on the way is null. The VARIANT borrows what
  // it holds (BSTR, SAFEARRAY) from the caller's storage: it is only read, never cleared.
  const VARIANT* get() const { return value_; }

 private:
  VARIANT view_;
  const VARIANT* value_ = nullptr;
};

}  // namespace jk
