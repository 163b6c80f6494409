/*
 * Keeps the module's class factories in a linked list that their constructors and destructors
 * maintain. Registration walks the whole list, while a class object request stops at the first
 * factory with a matching CLSID. That factory then creates objects through its creator function.
 * References to a factory and server locks both count as locks on the module.
 */
#include "framework/object_factory.h"

#include <new>

#include "framework/control_module.h"

namespace jk {
namespace {

// The module's factories, in the order they were constructed reversed.
COleObjectFactory* g_factories = nullptr;

}  // namespace

// Puts the factory at the head: constructing A, B, C leaves the list C, B, A. g_factories is
// constant-initialized, so it is already null when the first static factory is constructed.
COleObjectFactory::COleObjectFactory(REFCLSID clsid, Creator create, const char* progId, BOOL multiInstance)
    : clsid_(clsid), create_(create), progId_(progId), multiInstance_(multiInstance), next_(g_factories) {
  g_factories = this;
}

COleObjectFactory::~COleObjectFactory() {
  // Walking the links rather than the nodes lets one assignment unlink the head as well as a later
  // factory.
  for (COleObjectFactory** p = &g_factories; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
  BOOL ok = TRUE;
  for (COleObjectFactory* f = g_factories; f; f = f->next_) {
    // Registration runs inside DllRegisterServer: nothing may leave it as an exception.
    try {
      // A failure is remembered but does not stop the walk, so the remaining factories still get
      // their turn.
      if (!f->UpdateRegistry(bRegister)) ok = FALSE;
    } catch (...) {
      ok = FALSE;
    }
  }
  return ok;
}

HRESULT COleObjectFactory::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (COleObjectFactory* f = g_factories; f; f = f->next_) {
    if (f->clsid_ == clsid) return f->QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDMETHODIMP COleObjectFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) COleObjectFactory::AddRef() {
  LockModule();
  // The count is nominal: Release never deletes the factory, and the real bookkeeping is the
  // module lock.
  return 2;
}

STDMETHODIMP_(ULONG) COleObjectFactory::Release() {
  UnlockModule();
  return 1;
}

STDMETHODIMP COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregated object hands its own IUnknown to the outer object, and nothing else.
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IUnknown* object = nullptr;
  try {
    object = create_(outer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(iid, out);
  // Gives up the creator's reference. After a successful query the caller's reference keeps the
  // object alive; after a failed one nothing here holds it any longer.
  object->Release();
  return hr;
}

STDMETHODIMP COleObjectFactory::LockServer(BOOL lock) {
  if (lock) {
    LockModule();
  } else {
    UnlockModule();
  }
  return S_OK;
}

}  // namespace jk
