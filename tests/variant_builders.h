// Building and taking apart VARIANTs, for the tests and the benchmarks. The makers return a plain
// VARIANT the caller owns (clear it, or hand it to a Var); Var owns one and clears it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace jk::test {

// A VARIANT the test owns; cleared when it goes out of scope.
class Var {
 public:
  Var() { VariantInit(&v_); }
  explicit Var(VARIANT v) : v_(v) {}  // takes v over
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

// Any scalar: the value's bytes are copied to the start of the value area.
template <typename T>
VARIANT Scalar(VARTYPE vt, T value) {
  static_assert(sizeof(T) <= 8);
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = vt;
  std::memcpy(&V_UI1(&v), &value, sizeof value);
  return v;
}
inline VARIANT I4(LONG x) {
  return Scalar<LONG>(VT_I4, x);
}
inline VARIANT I8(LONGLONG x) {
  return Scalar<LONGLONG>(VT_I8, x);
}
inline VARIANT R8(double x) {
  return Scalar<double>(VT_R8, x);
}
inline VARIANT Date(double x) {
  return Scalar<double>(VT_DATE, x);
}

// null s: a VT_BSTR holding a null BSTR.
inline VARIANT Bstr(const wchar_t* s) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = s ? SysAllocString(s) : nullptr;
  return v;
}
// The whole of s, embedded NULs included.
inline VARIANT Bstr(const std::wstring& s) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return v;
}

// An argument left out.
inline VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  return v;
}

// A one-dimensional typed array with the given lower bound.
template <typename T>
VARIANT TypedArray(VARTYPE element, const std::vector<T>& values, LONG lower = 0) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* sa = SafeArrayCreate(element, 1, &bound);
  void* data = nullptr;
  SafeArrayAccessData(sa, &data);
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
  SafeArrayUnaccessData(sa);
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | element;
  V_ARRAY(&v) = sa;
  return v;
}

// An array of VARIANTs (lower bound 0) holding items, which it takes over.
inline VARIANT VariantArray(const std::vector<VARIANT>& items) {
  return TypedArray<VARIANT>(VT_VARIANT, items);  // the elements' bytes move into the array
}

// target's value by reference: VT_BYREF with target's VARTYPE, pointing at its value, which target
// keeps owning. Clearing the reference frees nothing; target must outlive it.
inline VARIANT RefTo(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | V_VT(target);
  V_BYREF(&v) = &V_UI1(target);
  return v;
}
// VT_BYREF|VT_VARIANT pointing at target itself.
inline VARIANT VariantRefTo(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&v) = target;
  return v;
}

// The elements of a one-dimensional array VARIANT as T.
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

}  // namespace jk::test
