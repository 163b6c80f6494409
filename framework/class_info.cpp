// Type information of a control: IDispatch's GetTypeInfoCount and GetTypeInfo and IProvideClassInfo2,
// all from the registered type library, loaded once per locale through the module's cache.
#include "framework/ole_control.h"

namespace jk {

CTypeLibCache* COleControl::GetTypeLibCache() {
  return nullptr;
}

HRESULT COleControl::GetTypeLib(LCID locale, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  CTypeLibCache* cache = GetTypeLibCache();
  if (!cache) return TYPE_E_LIBNOTREGISTERED;
  return cache->Lookup(locale, lib);
}

STDMETHODIMP COleControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  // One type description (the dispatch interface) whenever the control names a type library; whether
  // it is registered shows in GetTypeInfo.
  *count = GetTypeLibCache() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP COleControl::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ComPtr<ITypeLib> lib;
  HRESULT hr = GetTypeLib(locale, lib.Put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(*dispatchIid_, info);
}

STDMETHODIMP COleControl::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  CLSID clsid;
  HRESULT hr = GetClassID(&clsid);
  if (FAILED(hr)) return hr;
  ComPtr<ITypeLib> lib;
  hr = GetTypeLib(GetUserDefaultLCID(), lib.Put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(clsid, info);
}

STDMETHODIMP COleControl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  if (!eventIid_) {
    *guid = GUID_NULL;
    return E_UNEXPECTED;
  }
  *guid = *eventIid_;
  return S_OK;
}

}  // namespace jk
