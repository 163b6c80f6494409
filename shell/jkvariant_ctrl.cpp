#include "shell/jkvariant_ctrl.h"

#include "framework/himetric.h"
#include "framework/resource_handle.h"
#include "resources/resource_ids.h"
#include "shell/guids.h"

namespace jk {
namespace {

constexpr int kDesignPixels = 32;

// The verb table: the properties verb, served by the framework's handler.
constexpr OleVerbEntry kVerbs[] = {{OLEIVERB_PROPERTIES, L"&Properties...", &COleControl::OnProperties}};

}  // namespace

// The constructor does not call the core library: a control that never holds a root never loads it.
CJkVariantCtrl::CJkVariantCtrl(IUnknown* outer) : COleControl(outer) {
  InitializeIIDs(&DIID__DJkVariantOCX, &DIID__DJkVariantOCXEvents);
  // Without the image the control is still made; it then draws nothing in design mode.
  const LPCWSTR name = MAKEINTRESOURCEW(IDB_JKVARIANT_DESIGN);
  if (HINSTANCE module = AfxFindResourceHandle(name, RT_BITMAP))
    designBitmap.Reset(LoadBitmapW(module, name));
}

// No lock: nobody else can reach a control that is being destroyed. The tokens end first, then the
// reference and the root go, in that order; a control that never held a root calls nothing. The
// image, the path and the lock go with the members.
CJkVariantCtrl::~CJkVariantCtrl() {
  root.ReleaseAll();
}

IUnknown* CJkVariantCtrl::CreateObject(IUnknown* outer) {
  return (new CJkVariantCtrl(outer))->GetInnerUnknown();
}

IUnknown* CJkVariantCtrl::GetInterfaceHook(REFIID iid) {
  if (iid == IID_IObjectSafety) return &objSafe;
  return nullptr;
}

const wchar_t* CJkVariantCtrl::GetExceptionSource() const {
  return L"JKVARIANTOCX.JkVariantCtrl.1";
}

STDMETHODIMP CJkVariantCtrl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_JkVariantCtrl;
  return S_OK;
}

CTypeLibCache* CJkVariantCtrl::GetTypeLibCache() {
  static CTypeLibCache cache(LIBID_JKVARIANT_OCXLib, kTypeLibMajor, kTypeLibMinor);
  return &cache;
}

UINT CJkVariantCtrl::GetUserTypeNameID() const {
  return IDS_JKVARIANT;
}

DWORD CJkVariantCtrl::GetMiscStatus() const {
  return kMiscStatus;
}

const CLSID* CJkVariantCtrl::GetPropPageIDs(ULONG* count) const {
  static const CLSID pages[] = {CLSID_JkVariantPropPage};
  *count = 1;
  return pages;
}

OleVerbTable CJkVariantCtrl::GetMessageMap() const {
  return kVerbs;
}

void CJkVariantCtrl::DoPropExchange(CPropExchange* px) {
  ExchangeVersion(px, kVersionStamp, TRUE);
  COleControl::DoPropExchange(px);
}

void CJkVariantCtrl::OnResetState() {
  COleControl::OnResetState();
}

void CJkVariantCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  if (!AmbientUserMode()) {
    MemoryDc memory(CreateCompatibleDC(nullptr));
    if (!memory) return;
    if (!designBitmap) return;
    SelectGuard select(memory.Get(), designBitmap.Get());
    BITMAP info{};
    GetObjectW(designBitmap.Get(), sizeof info, &info);
    BitBlt(dc, bounds.left, bounds.top, info.bmWidth, info.bmHeight, memory.Get(), 0, 0, SRCCOPY);
    return;
  }
  HWND window = GetSafeHwnd();
  if (window && IsWindow(window)) ShowWindow(window, SW_HIDE);
}

BOOL CJkVariantCtrl::OnSetExtent(SIZEL* size) {
  if (AmbientUserMode() || !GetSafeHwnd()) {
    *size = {kRunExtent, kRunExtent};
  } else if (HDC dc = GetDC(nullptr, OLEDC_PAINTBKGND)) {
    SIZEL pixels = HIMETRICtoDP(dc, *size);
    if (pixels.cx != kDesignPixels) pixels.cx = kDesignPixels;
    if (pixels.cy != kDesignPixels) pixels.cy = kDesignPixels;
    *size = DPtoHIMETRIC(dc, pixels);
    ReleaseDC(dc);
  }
  return COleControl::OnSetExtent(size);
}

DWORD CJkVariantCtrl::GetControlFlags() const {
  return COleControl::GetControlFlags() | windowlessActivate;
}

}  // namespace jk
