// IOleObject and IOleControl of a control: the client site, the extent, the verbs (the standard
// activation verbs and the control's verb table), the user type and misc status, and ambient
// property changes.
#include <cwchar>
#include <new>
#include <vector>

#include "framework/com_enum.h"
#include "framework/ole_control.h"
#include "framework/resource_handle.h"

namespace jk {
namespace {

LPOLESTR TaskMemCopy(const wchar_t* text, size_t length) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  wmemcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// The verbs of a control's verb table, as IEnumOLEVERB hands them out: each with a copy of its name,
// which the caller frees.
struct VerbItems {
  using Item = OleVerbEntry;
  using Out = OLEVERB;
  static HRESULT CopyOut(const Item& entry, Out* verb) {
    verb->lVerb = entry.verb;
    verb->lpszVerbName = TaskMemCopy(entry.name, wcslen(entry.name));
    if (!verb->lpszVerbName) return E_OUTOFMEMORY;
    verb->fuFlags = MF_ENABLED;
    verb->grfAttribs = OLEVERBATTRIB_ONCONTAINERMENU;
    return S_OK;
  }
  static void FreeOut(Out& verb) { CoTaskMemFree(verb.lpszVerbName); }
};

using VerbEnumerator = ComEnum<IEnumOLEVERB, IID_IEnumOLEVERB, VerbItems>;

}  // namespace

OleVerbTable COleControl::GetMessageMap() const {
  return {};
}

const CLSID* COleControl::GetPropPageIDs(ULONG* count) const {
  *count = 0;
  return nullptr;
}

BOOL COleControl::OnSetExtent(SIZEL*) {
  return TRUE;
}

DWORD COleControl::GetControlFlags() const {
  return clipPaintDC;
}

STDMETHODIMP COleControl::SetClientSite(IOleClientSite* site) {
  AttachClientSite(site);
  return S_OK;
}

STDMETHODIMP COleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP COleControl::SetHostNames(LPCOLESTR, LPCOLESTR) {
  return S_OK;
}

STDMETHODIMP COleControl::Close(DWORD) {
  InPlaceDeactivate();
  if (adviseHolder_) adviseHolder_->SendOnClose();
  return S_OK;
}

STDMETHODIMP COleControl::SetMoniker(DWORD, IMoniker*) {
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::InitFromData(IDataObject*, BOOL, DWORD) {
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG, HWND parent,
                                 LPCRECT rect) {
  for (const OleVerbEntry& entry : GetMessageMap()) {
    if (entry.verb == verb) return (this->*entry.handler)(msg, parent, rect);
  }
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
      return InPlaceActivate(verb, activeSite, rect);
    case OLEIVERB_UIACTIVATE: {
      const HRESULT hr = InPlaceActivate(verb, activeSite, rect);
      return FAILED(hr) ? hr : UIActivate();
    }
    case OLEIVERB_HIDE:
      UIDeactivate();
      if (window_) ShowWindow(window_, SW_HIDE);
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    default:
      break;
  }
  if (verb > 0) {
    // A verb the control does not know: the primary verb's action, and the caller is told.
    const HRESULT hr = InPlaceActivate(OLEIVERB_PRIMARY, activeSite, rect);
    return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
  }
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = nullptr;
  try {
    std::vector<OleVerbEntry> named;
    for (const OleVerbEntry& entry : GetMessageMap()) {
      if (entry.name) named.push_back(entry);
    }
    if (named.empty()) return OLEOBJ_E_NOVERBS;
    *verbs = new VerbEnumerator(std::move(named), 0);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT COleControl::OnProperties(LPMSG, HWND parent, LPCRECT) {
  ULONG count = 0;
  const CLSID* pages = GetPropPageIDs(&count);
  if (count == 0) return S_OK;
  LPOLESTR caption = nullptr;
  GetUserType(USERCLASSTYPE_SHORT, &caption);
  IUnknown* object = GetControllingUnknown();
  HRESULT hr = OleCreatePropertyFrame(parent, 0, 0, caption, 1, &object, count, const_cast<CLSID*>(pages),
                                      GetUserDefaultLCID(), 0, nullptr);
  CoTaskMemFree(caption);
  return hr;
}

STDMETHODIMP COleControl::Update() {
  return S_OK;
}

STDMETHODIMP COleControl::IsUpToDate() {
  return S_OK;
}

STDMETHODIMP COleControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  return GetClassID(clsid);
}

STDMETHODIMP COleControl::GetUserType(DWORD form, LPOLESTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const UINT id = GetUserTypeNameID();
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id / 16 + 1), RT_STRING);
  const wchar_t* text = nullptr;
  const int length = module ? LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0) : 0;
  if (length <= 0 || !text) {
    // No string in the modules: what the registration says.
    CLSID clsid;
    const HRESULT hr = GetClassID(&clsid);
    return FAILED(hr) ? hr : OleRegGetUserType(clsid, form, name);
  }
  *name = TaskMemCopy(text, static_cast<size_t>(length));
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP COleControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  SIZEL wanted = *size;
  if (!OnSetExtent(&wanted)) return E_FAIL;
  if (wanted.cx != extent_.cx || wanted.cy != extent_.cy) {
    extent_ = wanted;
    SetModifiedFlag();
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
  }
  return S_OK;
}

STDMETHODIMP COleControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = extent_;
  return S_OK;
}

STDMETHODIMP COleControl::Advise(IAdviseSink* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  if (!adviseHolder_) {
    const HRESULT hr = CreateOleAdviseHolder(adviseHolder_.Put());
    if (FAILED(hr)) return hr;
  }
  return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP COleControl::Unadvise(DWORD cookie) {
  if (!adviseHolder_) return OLE_E_NOCONNECTION;
  return adviseHolder_->Unadvise(cookie);
}

STDMETHODIMP COleControl::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return E_POINTER;
  *advise = nullptr;
  if (!adviseHolder_) return S_OK;
  return adviseHolder_->EnumAdvise(advise);
}

STDMETHODIMP COleControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = 0;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *status = GetMiscStatus();
  return S_OK;
}

STDMETHODIMP COleControl::SetColorScheme(LOGPALETTE*) {
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->cb = sizeof *info;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP COleControl::OnMnemonic(MSG*) {
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::OnAmbientPropertyChange(DISPID id) {
  // The drawing depends on the user mode: a change of it (or of all ambients) redraws the control.
  if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) InvalidateControl();
  return S_OK;
}

STDMETHODIMP COleControl::FreezeEvents(BOOL freeze) {
  if (freeze) {
    ++freezeCount_;
  } else if (freezeCount_ > 0) {
    --freezeCount_;
  }
  return S_OK;
}

}  // namespace jk
