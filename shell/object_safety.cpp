#include "shell/object_safety.h"

namespace jk {
namespace {

constexpr DWORD kKnownOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// One flag for all controls of the process: 0 at load, 1 from the first request that enables
// INTERFACESAFE_FOR_UNTRUSTED_CALLER, never back.
LONG untrustedCallerEnabled = 0;

}  // namespace

STDMETHODIMP XObjSafe::QueryInterface(REFIID iid, void** out) {
  return controlling_->QueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) XObjSafe::AddRef() {
  return controlling_->AddRef();
}

STDMETHODIMP_(ULONG) XObjSafe::Release() {
  return controlling_->Release();
}

HRESULT XObjSafe::Probe(REFIID iid) {
  IUnknown* found = nullptr;
  const HRESULT hr = controlling_->QueryInterface(iid, reinterpret_cast<void**>(&found));
  if (found) found->Release();
  return hr;
}

STDMETHODIMP XObjSafe::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  const HRESULT hr = Probe(iid);
  if (supported) *supported = kKnownOptions;
  if (enabled) {
    *enabled = INTERFACESAFE_FOR_UNTRUSTED_DATA;
    if (InterlockedCompareExchange(&untrustedCallerEnabled, 0, 0))
      *enabled |= INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  }
  return hr;
}

STDMETHODIMP XObjSafe::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if (FAILED(Probe(iid))) return E_NOINTERFACE;
  if (mask & ~kKnownOptions) return E_FAIL;
  if (mask & enabled & INTERFACESAFE_FOR_UNTRUSTED_CALLER) InterlockedExchange(&untrustedCallerEnabled, 1);
  return S_OK;
}

}  // namespace jk
