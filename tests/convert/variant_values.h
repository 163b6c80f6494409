// Building and taking apart VARIANTs for the conversion tests: owned forms of the shared makers.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "tests/variant_builders.h"

namespace jk::test {

Var MakeI4(LONG x);
Var MakeR8(double x);
Var MakeText(const wchar_t* text);
Var MakeDate(double x);
// Any scalar: the value's bytes are copied to the start of the value area.
template <typename T>
Var MakeScalar(VARTYPE vt, T value) {
  return Var(Scalar<T>(vt, value));
}
// A one-dimensional typed array with the given lower bound.
template <typename T>
Var MakeArray(VARTYPE element, const std::vector<T>& values, LONG lower = 0) {
  return Var(TypedArray<T>(element, values, lower));
}
// An array of VARIANTs holding the given values (which it takes over).
Var MakeList(std::vector<Var> items);
// target's value by reference: VT_BYREF with target's VARTYPE, pointing at its value. Clearing it
// frees nothing; target must outlive it.
Var MakeByRef(Var& target);
// VT_BYREF|VT_VARIANT pointing at target itself.
Var MakeVariantRef(Var& target);

LONG LowerBound(const VARIANT& v);
std::wstring Text(const VARIANT& v);

}  // namespace jk::test
