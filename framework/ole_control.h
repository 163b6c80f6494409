// The base of ActiveX controls: identity (aggregatable IUnknown), IDispatch served from the derived
// control's dispatch table, the client site with its ambient properties, and the modified flag.
// The OLE embedding, persistence and drawing interfaces join this class as they are built.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include "framework/com_ptr.h"
#include "framework/dispatch.h"

namespace jk {

class COleControl : public IDispatch {
 public:
  COleControl(const COleControl&) = delete;
  COleControl& operator=(const COleControl&) = delete;

  // IUnknown: answered by the controlling unknown (the outer object when aggregated).
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch, from GetDispatchMap(). No type information is offered.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

  // The object's own IUnknown: what a class factory hands out, and what an outer object holds.
  // The object starts with one reference on it, owned by whoever constructed it.
  IUnknown* GetInnerUnknown() { return &inner_; }
  IUnknown* GetControllingUnknown() { return outer_; }

  // TRUE when the container runs the control (user mode), FALSE in a design environment. Asked
  // through the client site's ambient properties; with no site, or no answer, user mode.
  BOOL AmbientUserMode();

  // The flag that the persistence interfaces report as dirt.
  void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != FALSE; }
  BOOL IsModified() const { return modified_ ? TRUE : FALSE; }

  // The put handler of read-only properties: fails the Invoke in progress with CTL_E_SETNOTSUPPORTED.
  void SetNotSupported();

  // The container's site. The OLE embedding interface hands it over; a container that hosts the
  // object in-process may do so directly.
  void AttachClientSite(IOleClientSite* site) { site_ = ComPtr<IOleClientSite>::Share(site); }
  IOleClientSite* ClientSite() const { return site_.Get(); }

 protected:
  // outer: the controlling unknown of an aggregate, or null.
  explicit COleControl(IUnknown* outer);
  virtual ~COleControl();

  // The primary dispatch interface (answered by QueryInterface as IDispatch) and the event interface.
  void InitializeIIDs(const IID* dispatchIid, const IID* eventIid);
  const IID* EventIID() const { return eventIid_; }

  virtual DispatchTable GetDispatchMap() const = 0;
  // Interfaces the derived control adds; null for those it does not have. The pointer handed out
  // is AddRef'd by the caller.
  virtual IUnknown* GetInterfaceHook(REFIID iid);
  // Named as the source of the exceptions that Invoke reports.
  virtual const wchar_t* GetExceptionSource() const;

 private:
  friend HRESULT DispatchInvoke(DispatchTable, COleControl&, const wchar_t*, DISPID, WORD, DISPPARAMS*,
                                VARIANT*, EXCEPINFO*, UINT*);

  class InnerUnknown : public IUnknown {
   public:
    explicit InnerUnknown(COleControl& owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

   private:
    COleControl& owner_;
  };

  InnerUnknown inner_;
  IUnknown* outer_;
  LONG references_ = 1;
  const IID* dispatchIid_ = &IID_IDispatch;
  const IID* eventIid_ = nullptr;
  ComPtr<IOleClientSite> site_;
  bool modified_ = false;
  DispatchCall* currentCall_ = nullptr;
};

}  // namespace jk
