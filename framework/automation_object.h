// The base of the module's automation objects that are not controls: an aggregatable identity,
// IDispatch served from the derived object's dispatch table, and type information (IDispatch's and
// IProvideClassInfo) from the registered type library. A live object locks the module.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include "framework/aggregatable.h"
#include "framework/cmd_target.h"
#include "framework/dispatch.h"
#include "framework/type_lib_cache.h"

namespace jk {

class CAutomationObject : public IDispatch,
                          public IProvideClassInfo,
                          public CCmdTarget,
                          public CAggregatable {
 public:
  CAutomationObject(const CAutomationObject&) = delete;
  CAutomationObject& operator=(const CAutomationObject&) = delete;

  // IUnknown: answered by the controlling unknown (the outer object when aggregated).
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch, from GetDispatchMap(); type information of the dispatch interface.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

  // IProvideClassInfo: the coclass.
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;

 protected:
  // outer: the controlling unknown of an aggregate, or null. The object answers QueryInterface
  // for IDispatch and dispatchIid; clsid names its coclass in the type library of cache.
  CAutomationObject(IUnknown* outer, REFIID dispatchIid, REFCLSID clsid, CTypeLibCache& cache);
  ~CAutomationObject() override;

  virtual DispatchTable GetDispatchMap() const = 0;
  // Interfaces the derived object adds; null for those it does not have.
  virtual IUnknown* GetInterfaceHook(REFIID iid);
  // Named as the source of the exceptions that Invoke reports.
  virtual const wchar_t* GetExceptionSource() const = 0;

 private:
  IUnknown* FindInterface(REFIID iid) override;

  IID dispatchIid_;
  CLSID clsid_;
  CTypeLibCache& cache_;
};

}  // namespace jk
