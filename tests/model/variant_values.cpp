#include "tests/model/variant_values.h"

namespace jk::test {

Var MakeI4(LONG x) {
  return MakeScalar<LONG>(VT_I4, x);
}
Var MakeR8(double x) {
  return MakeScalar<double>(VT_R8, x);
}
Var MakeDate(double x) {
  return MakeScalar<double>(VT_DATE, x);
}

Var MakeText(const wchar_t* text) {
  Var v;
  V_VT(v.get()) = VT_BSTR;
  V_BSTR(v.get()) = text ? SysAllocString(text) : nullptr;
  return v;
}

Var MakeList(std::vector<Var> items) {
  Var v;
  SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
  SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
  VARIANT* data = nullptr;
  SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
  for (std::size_t i = 0; i < items.size(); ++i) data[i] = items[i].Release();
  SafeArrayUnaccessData(sa);
  V_VT(v.get()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(v.get()) = sa;
  return v;
}

Var MakeByRef(Var& target) {
  Var v;
  V_VT(v.get()) = VT_BYREF | target.vt();
  V_BYREF(v.get()) = &V_UI1(target.get());
  return v;
}

Var MakeVariantRef(Var& target) {
  Var v;
  V_VT(v.get()) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(v.get()) = target.get();
  return v;
}

LONG LowerBound(const VARIANT& v) {
  LONG lower = -1;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &lower);
  return lower;
}

std::wstring Text(const VARIANT& v) {
  if (V_VT(&v) != VT_BSTR || !V_BSTR(&v)) return L"<not text>";
  return std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
}

}  // namespace jk::test
