// Late binding as automation clients do it: names to DISPIDs, then Invoke with DISPPARAMS.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "tests/variant_builders.h"

namespace jk::test {

// What one Invoke answered.
struct Answer {
  HRESULT hr = E_FAIL;
  VARIANT result;
  EXCEPINFO exception;
  UINT argError = 0xFFFFFFFF;

  Answer() {
    VariantInit(&result);
    exception = EXCEPINFO{};
  }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  Answer(Answer&& other) noexcept
      : hr(other.hr), result(other.result), exception(other.exception), argError(other.argError) {
    VariantInit(&other.result);
    other.exception = EXCEPINFO{};
  }
  // The result as one type (the caller checks the type with vt()).
  VARTYPE vt() const { return V_VT(&result); }
  LONG i4() const { return V_VT(&result) == VT_I4 ? V_I4(&result) : -999999; }
  LONGLONG i8() const { return V_VT(&result) == VT_I8 ? V_I8(&result) : -999999; }
  double r8() const { return V_VT(&result) == VT_R8 ? V_R8(&result) : -999999.0; }
  std::wstring text() const {
    if (V_VT(&result) != VT_BSTR) return L"<not a string>";
    return V_BSTR(&result) ? std::wstring(V_BSTR(&result), SysStringLen(V_BSTR(&result))) : std::wstring();
  }

  ~Answer() {
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
};

class DispatchClient {
 public:
  explicit DispatchClient(IDispatch* d) : d_(d) {}

  // GetIDsOfNames for one name.
  HRESULT IdOf(const std::wstring& name, DISPID* id) const;
  DISPID Id(const std::wstring& name) const;

  // args in the order the member declares them (they are passed last first, as Invoke wants).
  Answer Call(DISPID id, WORD flags, std::vector<VARIANT*> args, bool withException = true) const;
  Answer Get(const std::wstring& name) const { return Call(Id(name), DISPATCH_PROPERTYGET, {}); }
  Answer Put(const std::wstring& name, VARIANT* value, bool withException = true) const;
  Answer Method(const std::wstring& name, std::vector<VARIANT*> args) const {
    return Call(Id(name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
  }

 private:
  IDispatch* d_;
};

}  // namespace jk::test
