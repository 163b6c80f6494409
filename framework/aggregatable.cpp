#include "framework/aggregatable.h"

namespace jk {

STDMETHODIMP CAggregatable::InnerUnknown::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* found = iid == IID_IUnknown ? this : owner_.FindInterface(iid);
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  *out = found;
  return S_OK;
}

STDMETHODIMP_(ULONG) CAggregatable::InnerUnknown::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&owner_.references_));
}

STDMETHODIMP_(ULONG) CAggregatable::InnerUnknown::Release() {
  const LONG left = InterlockedDecrement(&owner_.references_);
  if (left == 0) delete &owner_;
  return static_cast<ULONG>(left);
}

}  // namespace jk
