#include "framework/ole_control.h"

#include "framework/control_module.h"
#include "framework/variant_owner.h"

namespace jk {

COleControl::COleControl(IUnknown* outer) : CAggregatable(outer) {
  LockModule();
}

COleControl::~COleControl() {
  DestroyControlWindow();
  UnlockModule();
}

// A null dispatchIid becomes IID_IDispatch, so FindInterface can dereference dispatchIid_
// unchecked after this call. eventIid_ may stay null.
void COleControl::InitializeIIDs(const IID* dispatchIid, const IID* eventIid) {
  dispatchIid_ = dispatchIid ? dispatchIid : &IID_IDispatch;
  eventIid_ = eventIid;
}

// Returns the pointer without adding a reference. Related IIDs share one cast because a derived
// interface's method table begins with that of its base. An IID not listed here goes to
// GetInterfaceHook.
IUnknown* COleControl::FindInterface(REFIID iid) {
  if (iid == IID_IDispatch || iid == *dispatchIid_) return static_cast<IDispatch*>(this);
  if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
    return static_cast<IProvideClassInfo2*>(this);
  if (iid == IID_IOleObject) return static_cast<IOleObject*>(this);
  if (iid == IID_IOleControl) return static_cast<IOleControl*>(this);
  if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
    return static_cast<IOleInPlaceObjectWindowless*>(this);
  if (iid == IID_IOleInPlaceActiveObject) return static_cast<IOleInPlaceActiveObject*>(this);
  if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx)
    return static_cast<IViewObjectEx*>(this);
  if (iid == IID_IPersist || iid == IID_IPersistStreamInit) return static_cast<IPersistStreamInit*>(this);
  if (iid == IID_IPersistPropertyBag) return static_cast<IPersistPropertyBag*>(this);
  if (iid == IID_IPersistStorage) return static_cast<IPersistStorage*>(this);
  if (iid == IID_ISpecifyPropertyPages) return static_cast<ISpecifyPropertyPages*>(this);
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  return GetInterfaceHook(iid);
}

// Delegating keeps one identity and one reference count for all interfaces, also when the control
// is part of an aggregate.
STDMETHODIMP COleControl::QueryInterface(REFIID iid, void** out) {
  return GetControllingUnknown()->QueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) COleControl::AddRef() {
  return GetControllingUnknown()->AddRef();
}
STDMETHODIMP_(ULONG) COleControl::Release() {
  return GetControllingUnknown()->Release();
}

IUnknown* COleControl::GetInterfaceHook(REFIID) {
  return nullptr;
}

const wchar_t* COleControl::GetExceptionSource() const {
  return L"ActiveX control";
}

STDMETHODIMP COleControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return DispatchGetIDsOfNames(GetDispatchMap(), names, count, ids);
}

STDMETHODIMP COleControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* exception, UINT* argError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return DispatchInvokeGuarded(GetDispatchMap(), *this, GetExceptionSource(), id, flags, params, result,
                               exception, argError);
}

// Answers TRUE whenever the mode cannot be learned: no site, no ambient IDispatch, a failed call,
// or an answer that does not convert to VT_BOOL.
BOOL COleControl::AmbientUserMode() {
  if (!site_) return TRUE;
  ComPtr<IDispatch> ambient;
  if (FAILED(site_->QueryInterface(IID_IDispatch, ambient.PutVoid())) || !ambient) return TRUE;
  DISPPARAMS none{};
  VariantOwner answer;
  if (FAILED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                             &none, answer.Get(), nullptr, nullptr))) {
    return TRUE;
  }
  // Converts in place, so a container may answer with another type: a VT_I4 of 5 becomes
  // VARIANT_TRUE, which is -1, and the next line turns that into TRUE, which is 1.
  if (FAILED(VariantChangeType(answer.Get(), answer.Get(), 0, VT_BOOL))) return TRUE;
  return V_BOOL(answer.Get()) != VARIANT_FALSE ? TRUE : FALSE;
}

DispatchFailure COleControl::SetNotSupported() {
  return {CTL_E_SETNOTSUPPORTED, kSetNotSupportedText};
}

}  // namespace jk
