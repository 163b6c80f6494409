#include "framework/ole_property_page.h"

#include <cwchar>
#include <new>
#include <utility>

#include "framework/control_module.h"
#include "framework/gdi_owner.h"
#include "framework/resource_handle.h"

namespace jk {
namespace {

// Skips a name-or-ordinal field of a dialog template: 0, 0xFFFF and a WORD, or a text.
const WORD* SkipNameOrOrdinal(const WORD* p) {
  if (*p == 0xFFFF) return p + 2;
  while (*p) ++p;
  return p + 1;
}

// The dialog base units of the template's font (or the system's, without one), as the dialog manager
// works them out: the font's height and the average width of the Latin letters.
SIZE DialogBaseUnits(const DLGTEMPLATE& tmpl) {
  const LONG system = GetDialogBaseUnits();
  SIZE units{LOWORD(system), HIWORD(system)};
  if (!(tmpl.style & DS_SETFONT)) return units;
  const WORD* p = reinterpret_cast<const WORD*>(&tmpl + 1);
  p = SkipNameOrOrdinal(p);  // menu
  p = SkipNameOrOrdinal(p);  // class
  while (*p) ++p;            // title
  ++p;
  const int points = static_cast<short>(*p++);
  const auto* face = reinterpret_cast<const wchar_t*>(p);
  MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return units;
  FontOwner font(CreateFontW(-MulDiv(points, GetDeviceCaps(dc.Get(), LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                             FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
  if (!font) return units;
  SelectGuard select(dc.Get(), font.Get());
  TEXTMETRICW metrics{};
  SIZE letters{};
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (!GetTextMetricsW(dc.Get(), &metrics) || !GetTextExtentPoint32W(dc.Get(), kLetters, 52, &letters))
    return units;
  return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

}  // namespace

void DDP_PostProcessing(CDataExchange*) {}

INT_PTR CALLBACK PropertyPageDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<COlePropertyPage*>(lParam)->window_ = dialog;
  }
  auto* page = reinterpret_cast<COlePropertyPage*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!page || page->window_ != dialog) return FALSE;
  // A dialog procedure is called by the window manager: nothing may leave it as an exception.
  try {
    return page->DialogMessage(msg, wParam, lParam);
  } catch (...) {
    return FALSE;
  }
}

COlePropertyPage::COlePropertyPage(IUnknown* outer, UINT idTemplate, UINT idCaption)
    : CAggregatable(outer), idTemplate_(idTemplate), idCaption_(idCaption) {
  LockModule();
}

// The dialog's last messages find no page: what is left of the object is no page any more.
COlePropertyPage::~COlePropertyPage() {
  if (HWND window = std::exchange(window_, nullptr)) DestroyWindow(window);
  UnlockModule();
}

IUnknown* COlePropertyPage::FindInterface(REFIID iid) {
  if (iid == IID_IPropertyPage) return static_cast<IPropertyPage*>(this);
  if (iid == IID_IPersist) return static_cast<IPersist*>(this);
  return nullptr;
}

STDMETHODIMP COlePropertyPage::QueryInterface(REFIID iid, void** out) {
  return GetControllingUnknown()->QueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) COlePropertyPage::AddRef() {
  return GetControllingUnknown()->AddRef();
}
STDMETHODIMP_(ULONG) COlePropertyPage::Release() {
  return GetControllingUnknown()->Release();
}

const DLGTEMPLATE* COlePropertyPage::Template() const {
  const LPCWSTR name = MAKEINTRESOURCEW(idTemplate_);
  HINSTANCE module = AfxFindResourceHandle(name, RT_DIALOG);
  HRSRC found = module ? FindResourceW(module, name, RT_DIALOG) : nullptr;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  return loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
}

STDMETHODIMP COlePropertyPage::SetPageSite(IPropertyPageSite* site) {
  site_ = ComPtr<IPropertyPageSite>::Share(site);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (window_) return E_UNEXPECTED;
  const DLGTEMPLATE* tmpl = Template();
  if (!tmpl) return E_FAIL;
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(idTemplate_), RT_DIALOG);
  // The dialog procedure takes the window over at WM_INITDIALOG.
  if (!CreateDialogIndirectParamW(module, tmpl, parent, PropertyPageDialogProc,
                                  reinterpret_cast<LPARAM>(this)) ||
      !window_) {
    return E_FAIL;
  }
  MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::Deactivate() {
  if (HWND window = std::exchange(window_, nullptr)) DestroyWindow(window);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  const DLGTEMPLATE* tmpl = Template();
  if (!tmpl) return E_FAIL;
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(idCaption_ / 16 + 1), RT_STRING);
  const wchar_t* text = nullptr;
  const int length = module ? LoadStringW(module, idCaption_, reinterpret_cast<LPWSTR>(&text), 0) : 0;
  auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length > 0 ? length : 0) + 1) * 2));
  if (!title) return E_OUTOFMEMORY;
  if (length > 0) wmemcpy(title, text, static_cast<size_t>(length));
  title[length > 0 ? length : 0] = 0;
  const SIZE units = DialogBaseUnits(*tmpl);
  info->cb = sizeof *info;
  info->pszTitle = title;
  info->size = {MulDiv(tmpl->cx, units.cx, 4), MulDiv(tmpl->cy, units.cy, 8)};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  try {
    std::vector<ComPtr<IUnknown>> held;
    held.reserve(count);
    for (ULONG i = 0; i < count; ++i) held.push_back(ComPtr<IUnknown>::Share(objects[i]));
    objects_.swap(held);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP COlePropertyPage::Show(UINT cmdShow) {
  if (!window_) return E_UNEXPECTED;
  ShowWindow(window_, static_cast<int>(cmdShow));
  return S_OK;
}

STDMETHODIMP COlePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!window_) return E_UNEXPECTED;
  MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::IsPageDirty() {
  return modified_ ? S_OK : S_FALSE;
}

STDMETHODIMP COlePropertyPage::Apply() {
  try {
    UpdateData(TRUE);
  } catch (...) {
    return E_FAIL;
  }
  SetModifiedFlag(FALSE);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::Help(LPCOLESTR) {
  return E_NOTIMPL;
}

STDMETHODIMP COlePropertyPage::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  return window_ && IsDialogMessageW(window_, msg) ? S_OK : S_FALSE;
}

void COlePropertyPage::SetModifiedFlag(BOOL modified) {
  modified_ = modified != FALSE;
  if (modified_ && site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

BOOL COlePropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void COlePropertyPage::DoDataExchange(CDataExchange*) {}

PageMessageTable COlePropertyPage::GetMessageMap() const {
  return {};
}

BOOL COlePropertyPage::UpdateData(BOOL saveAndValidate) {
  if (!window_) return FALSE;
  CDataExchange dx(*this, window_, saveAndValidate != FALSE);
  DoDataExchange(&dx);
  return TRUE;
}

INT_PTR COlePropertyPage::DialogMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInitDialog();
  if (msg == WM_NCDESTROY) {
    window_ = nullptr;
    return FALSE;
  }
  for (const PageMessageEntry& entry : GetMessageMap()) {
    if (entry.message == msg) return (this->*entry.handler)(wParam, lParam);
  }
  return FALSE;
}

}  // namespace jk
