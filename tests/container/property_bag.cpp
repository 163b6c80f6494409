/*
 * Stores named values for a control's save and load. Write keeps its own copy, Read hands out
 * another, and the destructor clears what is left, so strings are never shared with the caller.
 */
#include "tests/container/property_bag.h"

#include <oleauto.h>

namespace jk::test {

PropertyBag::~PropertyBag() {
  for (auto& [name, value] : values) VariantClear(&value);
}

STDMETHODIMP PropertyBag::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
    *out = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  auto it = values.find(name);
  if (it == values.end()) return E_INVALIDARG;
  // The caller's type asks for a conversion; VT_EMPTY takes the value as it is.
  const VARTYPE wanted = V_VT(value);
  // Only the type was meant as input, so it is reset before VariantCopy, which clears its
  // destination first.
  VariantInit(value);
  if (wanted == VT_EMPTY) return VariantCopy(value, &it->second);
  return VariantChangeType(value, &it->second, 0, wanted);
}

STDMETHODIMP PropertyBag::Write(LPCOLESTR name, VARIANT* value) {
  VARIANT copy;
  VariantInit(&copy);
  const HRESULT hr = VariantCopy(&copy, value);
  if (FAILED(hr)) return hr;
  // The map takes over the copy's contents, so copy is not cleared; a repeated name replaces the
  // old value.
  auto [it, fresh] = values.try_emplace(name, copy);
  if (!fresh) {
    VariantClear(&it->second);
    it->second = copy;
  }
  return S_OK;
}

}  // namespace jk::test
