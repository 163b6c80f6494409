// XObjSafe: the control's answer to containers that ask whether it is safe for scripting
// (IObjectSafety). It is a part of every control object, and of every text object, and shares the
// identity of the object it is a part of.
#pragma once

#include <windows.h>
#include <objsafe.h>

namespace jk {

class XObjSafe : public IObjectSafety {
 public:
  // controlling: the control's controlling IUnknown (the outer object when aggregated), which
  // answers QueryInterface, AddRef and Release.
  explicit XObjSafe(IUnknown* controlling) : controlling_(controlling) {}
  XObjSafe(const XObjSafe&) = delete;
  XObjSafe& operator=(const XObjSafe&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Supported: always INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA.
  // Enabled: INTERFACESAFE_FOR_UNTRUSTED_DATA, with INTERFACESAFE_FOR_UNTRUSTED_CALLER once any
  // container of the process has enabled it. The result is the control's answer to a query for iid
  // (E_NOINTERFACE for one it lacks); the outputs are written either way.
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  // E_NOINTERFACE for an interface the control lacks, E_FAIL for options beyond the two known ones;
  // enabling INTERFACESAFE_FOR_UNTRUSTED_CALLER enables it for every control of the process, for
  // good. No request clears an option.
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

 private:
  // The control's answer to a query for iid; an interface obtained is released at once.
  HRESULT Probe(REFIID iid);

  IUnknown* controlling_;
};

}  // namespace jk
