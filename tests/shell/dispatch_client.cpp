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
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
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

}  // namespace jk::test
