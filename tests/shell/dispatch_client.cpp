#include "tests/shell/dispatch_client.h"

namespace jk::test {

HRESULT DispatchClient::IdOf(const std::wstring& name, DISPID* id) const {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
  return d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

DISPID DispatchClient::Id(const std::wstring& name) const {
  DISPID id = DISPID_UNKNOWN;
  IdOf(name, &id);
  return id;
}

Answer DispatchClient::Call(DISPID id, WORD flags, std::vector<VARIANT*> args, bool withException) const {
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  if (flags & DISPATCH_PROPERTYPUT) {
    params.cNamedArgs = 1;
    params.rgdispidNamedArgs = &putId;
  }
  Answer a;
  a.hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &a.result,
                    withException ? &a.exception : nullptr, &a.argError);
  return a;
}

Answer DispatchClient::Put(const std::wstring& name, VARIANT* value, bool withException) const {
  return Call(Id(name), DISPATCH_PROPERTYPUT, {value}, withException);
}

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}

VARIANT I8(LONGLONG v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I8;
  V_I8(&x) = v;
  return x;
}

VARIANT R8(double v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_R8;
  V_R8(&x) = v;
  return x;
}

VARIANT Bstr(const wchar_t* s) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_BSTR;
  V_BSTR(&x) = s ? SysAllocString(s) : nullptr;
  return x;
}

VARIANT Missing() {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_ERROR;
  V_ERROR(&x) = DISP_E_PARAMNOTFOUND;
  return x;
}

VARIANT VariantArray(std::vector<VARIANT> items) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  VARIANT* data = nullptr;
  SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
  for (std::size_t i = 0; i < items.size(); ++i) data[i] = items[i];
  SafeArrayUnaccessData(sa);
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&x) = sa;
  return x;
}

VARIANT RefTo(VARIANT* v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_BYREF | V_VT(v);
  V_BYREF(&x) = &V_UI1(v);
  return x;
}

}  // namespace jk::test
