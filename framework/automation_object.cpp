#include "framework/automation_object.h"

#include "framework/control_module.h"

namespace jk {

CAutomationObject::CAutomationObject(IUnknown* outer, REFIID dispatchIid, REFCLSID clsid,
                                     CTypeLibCache& cache)
    : CAggregatable(outer), dispatchIid_(dispatchIid), clsid_(clsid), cache_(cache) {
  LockModule();
}

CAutomationObject::~CAutomationObject() {
  UnlockModule();
}

IUnknown* CAutomationObject::FindInterface(REFIID iid) {
  if (iid == IID_IDispatch || iid == dispatchIid_) return static_cast<IDispatch*>(this);
  if (iid == IID_IProvideClassInfo) return static_cast<IProvideClassInfo*>(this);
  return GetInterfaceHook(iid);
}

IUnknown* CAutomationObject::GetInterfaceHook(REFIID) {
  return nullptr;
}

STDMETHODIMP CAutomationObject::QueryInterface(REFIID iid, void** out) {
  return GetControllingUnknown()->QueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) CAutomationObject::AddRef() {
  return GetControllingUnknown()->AddRef();
}
STDMETHODIMP_(ULONG) CAutomationObject::Release() {
  return GetControllingUnknown()->Release();
}

STDMETHODIMP CAutomationObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP CAutomationObject::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return cache_.TypeInfoOf(locale, dispatchIid_, info);
}

STDMETHODIMP CAutomationObject::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  return cache_.TypeInfoOf(GetUserDefaultLCID(), clsid_, info);
}

STDMETHODIMP CAutomationObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return DispatchGetIDsOfNames(GetDispatchMap(), names, count, ids);
}

STDMETHODIMP CAutomationObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return DispatchInvokeGuarded(GetDispatchMap(), *this, GetExceptionSource(), id, flags, params, result,
                               exception, argError);
}

}  // namespace jk
