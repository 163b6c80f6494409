#include "tests/convert/variant_values.h"

namespace jk::test {

Var MakeI4(LONG x) {
  return Var(I4(x));
}
Var MakeR8(double x) {
  return Var(R8(x));
}
Var MakeDate(double x) {
  return Var(Date(x));
}
Var MakeText(const wchar_t* text) {
  return Var(Bstr(text));
}

Var MakeList(std::vector<Var> items) {
  std::vector<VARIANT> released;
  released.reserve(items.size());
  for (Var& item : items) released.push_back(item.Release());
  return Var(VariantArray(released));
}

Var MakeByRef(Var& target) {
  return Var(RefTo(target.get()));
}

Var MakeVariantRef(Var& target) {
  return Var(VariantRefTo(target.get()));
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
