// Building and taking apart VARIANTs for the conversion tests.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace jk::test {

// A VARIANT the test owns; cleared when it goes out of scope.
class Var {
 public:
  Var() { VariantInit(&v_); }
  ~Var() { VariantClear(&v_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  Var(Var&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

  VARIANT* get() { return &v_; }
  const VARIANT& ref() const { return v_; }
  VARTYPE vt() const { return V_VT(&v_); }
  // Hands the value over (for a VARIANT array element); this Var is left empty.
  VARIANT Release() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  VARIANT v_;
};

Var MakeI4(LONG x);
Var MakeR8(double x);
Var MakeText(const wchar_t* text);
Var MakeDate(double x);
// Any scalar: the value's bytes are copied to the start of the value area.
template <typename T>
Var MakeScalar(VARTYPE vt, T value) {
  Var v;
  V_VT(v.get()) = vt;
  static_assert(sizeof(T) <= 8);
  std::memcpy(&V_UI1(v.get()), &value, sizeof value);
  return v;
}
// A one-dimensional typed array with the given lower bound.
template <typename T>
Var MakeArray(VARTYPE element, const std::vector<T>& values, LONG lower = 0) {
  Var v;
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* sa = SafeArrayCreate(element, 1, &bound);
  void* data = nullptr;
  SafeArrayAccessData(sa, &data);
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
  SafeArrayUnaccessData(sa);
  V_VT(v.get()) = VT_ARRAY | element;
  V_ARRAY(v.get()) = sa;
  return v;
}
// An array of VARIANTs holding the given values (which it takes over).
Var MakeList(std::vector<Var> items);
// target's value by reference: VT_BYREF with target's VARTYPE, pointing at its value. Clearing it
// frees nothing; target must outlive it.
Var MakeByRef(Var& target);
// VT_BYREF|VT_VARIANT pointing at target itself.
Var MakeVariantRef(Var& target);

// The elements of a one-dimensional array VARIANT as T, and its bounds.
template <typename T>
std::vector<T> Elements(const VARIANT& v) {
  SAFEARRAY* sa = V_ARRAY(&v);
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(sa, 1, &lower);
  SafeArrayGetUBound(sa, 1, &upper);
  std::vector<T> out(static_cast<std::size_t>(upper - lower + 1));
  void* data = nullptr;
  SafeArrayAccessData(sa, &data);
  if (!out.empty()) std::memcpy(out.data(), data, out.size() * sizeof(T));
  SafeArrayUnaccessData(sa);
  return out;
}
LONG LowerBound(const VARIANT& v);
std::wstring Text(const VARIANT& v);

}  // namespace jk::test
