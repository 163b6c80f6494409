// The base of ActiveX controls. One object serves every interface that containers use:
//  - identity: an aggregatable IUnknown (aggregatable.h) answering FindInterface (ole_control.cpp);
//  - IDispatch from the derived control's dispatch table, type information from its registered type
//    library, IProvideClassInfo2 (ole_control.cpp, class_info.cpp);
//  - IOleObject and IOleControl: site, extent, verbs, misc status, ambient changes (ole_object.cpp);
//  - IOleInPlaceObjectWindowless and IOleInPlaceActiveObject: in-place activation, windowless where
//    the container allows it and the control asks for it (in_place_object.cpp, control_window.cpp);
//  - IViewObjectEx: drawing through OnDraw (view_object.cpp);
//  - IPersistStreamInit, IPersistPropertyBag and IPersistStorage through DoPropExchange
//    (persist.cpp);
//  - ISpecifyPropertyPages and IConnectionPointContainer with the event interface
//    (connection_points.cpp).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <memory>
#include <span>

#include "framework/aggregatable.h"
#include "framework/com_ptr.h"
#include "framework/connection_point.h"
#include "framework/critical_section.h"
#include "framework/dispatch.h"
#include "framework/prop_exchange.h"
#include "framework/type_lib_cache.h"

namespace jk {

class COleControl;

// GetControlFlags bits.
inline constexpr DWORD clipPaintDC = 0x0001;
inline constexpr DWORD windowlessActivate = 0x0010;

// One entry of a control's verb table: the verb's number, its menu text, and its handler.
struct OleVerbEntry {
  LONG verb;
  const wchar_t* name;
  HRESULT (COleControl::*handler)(LPMSG msg, HWND parent, LPCRECT rect);
};
using OleVerbTable = std::span<const OleVerbEntry>;

class COleControl : public IDispatch,
                    public IProvideClassInfo2,
                    public IOleObject,
                    public IOleControl,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IViewObjectEx,
                    public IPersistStreamInit,
                    public IPersistPropertyBag,
                    public IPersistStorage,
                    public ISpecifyPropertyPages,
                    public IConnectionPointContainer,
                    public CCmdTarget,
                    public CAggregatable {
 public:
  COleControl(const COleControl&) = delete;
  COleControl& operator=(const COleControl&) = delete;

  // IUnknown: answered by the controlling unknown (the outer object when aggregated).
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch, from GetDispatchMap(); type information from GetTypeLib().
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                      LPCRECT rect) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* name) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* msg) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IOleWindow (of both in-place interfaces)
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  // IOleInPlaceObject, IOleInPlaceObjectWindowless
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  STDMETHODIMP OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;
  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IViewObject, IViewObject2, IViewObjectEx
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                    HDC draw, LPCRECTL bounds, LPCRECTL metafileBounds,
                    BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR), ULONG_PTR proceedArgument) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                           HDC targetDevice, LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint,
                             DWORD* hit) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint,
                            DWORD* hit) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                                DVEXTENTINFO* info, LPSIZEL size) override;

  // IPersist (of the three persistence interfaces): the control's class, answered by the derived
  // control.
  STDMETHODIMP GetClassID(CLSID* clsid) override = 0;
  // IPersistStreamInit, IPersistStorage: IsDirty reports the modified flag.
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  // IPersistPropertyBag
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  // IPersistStorage: the properties live in the storage's stream "Contents".
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // TRUE when the container runs the control (user mode), FALSE in a design environment. Asked
  // through the client site's ambient properties; with no site, or no answer, user mode.
  BOOL AmbientUserMode();

  // The flag that the persistence interfaces report as dirt.
  void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != FALSE; }
  BOOL IsModified() const { return modified_ ? TRUE : FALSE; }

  // The put handler of read-only properties: its result fails the Invoke with CTL_E_SETNOTSUPPORTED.
  DispatchFailure SetNotSupported();

  // The container's site (IOleObject::SetClientSite hands it over).
  void AttachClientSite(IOleClientSite* site) { site_ = ComPtr<IOleClientSite>::Share(site); }
  IOleClientSite* ClientSite() const { return site_.Get(); }

  // The control's window while it is active with one; null otherwise (also when windowless).
  HWND GetSafeHwnd() const { return window_; }
  // The extent in HIMETRIC.
  SIZEL Extent() const { return extent_; }
  // The version stamp read by the last load (the default one before any load).
  DWORD LoadedVersion() const { return loadedVersion_; }

  // The framework's handler of the properties verb: shows the control's property pages in a frame.
  HRESULT OnProperties(LPMSG msg, HWND parent, LPCRECT rect);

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

  // The control's user type name (a string resource of the module) and misc status.
  virtual UINT GetUserTypeNameID() const = 0;
  virtual DWORD GetMiscStatus() const = 0;
  // The control's property pages: their count, and their CLSIDs in *ids (static storage).
  virtual const CLSID* GetPropPageIDs(ULONG* count) const;
  // The verbs the control answers besides the standard activation verbs.
  virtual OleVerbTable GetMessageMap() const;
  // The type library cache, and the library for a locale; null cache: no type information.
  virtual CTypeLibCache* GetTypeLibCache();
  virtual HRESULT GetTypeLib(LCID locale, ITypeLib** lib);

  // Persistence: the version stamp and the framework's base properties (the extent).
  virtual void DoPropExchange(CPropExchange* px);
  // Exchanges the version stamp "_Version". On load the stored stamp becomes the loaded version; on
  // save the default one is written when convert is TRUE, the loaded one otherwise.
  BOOL ExchangeVersion(CPropExchange* px, DWORD defaultVersion, BOOL convert = TRUE);
  // The defaults of the exchanged properties.
  virtual void OnResetState();

  // Drawing and size.
  virtual void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid);
  // size: HIMETRIC, in and out. TRUE when the extent is accepted.
  virtual BOOL OnSetExtent(SIZEL* size);
  virtual DWORD GetControlFlags() const;
  // A device context for the control's area (windowed or windowless), and its return.
  HDC GetDC(LPCRECT rect = nullptr, DWORD flags = OLEDC_PAINTBKGND);
  void ReleaseDC(HDC dc);
  // Asks for the control's area to be drawn again.
  void InvalidateControl();

 private:
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);

  IUnknown* FindInterface(REFIID iid) override;
  HRESULT InPlaceActivate(LONG verb, IOleClientSite* activeSite, LPCRECT rect);
  HRESULT UIActivate();
  bool CreateControlWindow(HWND parent, const RECT& position);
  void DestroyControlWindow();
  HRESULT LoadFrom(CPropExchange& px);
  HRESULT SaveTo(CPropExchange& px, BOOL clearDirty);
  LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The event interface's connection point, made on first request; null without an event interface.
  CConnectionPoint* EventPoint();

  const IID* dispatchIid_ = &IID_IDispatch;
  const IID* eventIid_ = nullptr;
  ComPtr<IOleClientSite> site_;
  bool modified_ = false;

  // Embedding.
  ComPtr<IOleAdviseHolder> adviseHolder_;
  ComPtr<IAdviseSink> viewSink_;
  DWORD viewAdviseFlags_ = 0;
  SIZEL extent_{847, 847};
  DWORD loadedVersion_ = 0;
  LONG freezeCount_ = 0;
  // In-place state.
  ComPtr<IOleInPlaceSite> inPlaceSite_;
  ComPtr<IOleInPlaceSiteWindowless> windowlessSite_;  // set while active windowless
  ComPtr<IOleInPlaceFrame> frame_;
  ComPtr<IOleInPlaceUIWindow> uiWindow_;
  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  HWND window_ = nullptr;
  RECT position_{};
  // Connection point of the event interface, made on first request.
  std::unique_ptr<CConnectionPoint> eventPoint_;
};

}  // namespace jk
