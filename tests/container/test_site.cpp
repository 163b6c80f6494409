#include "tests/container/test_site.h"

namespace jk::test {

STDMETHODIMP TestSite::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx ||
             iid == IID_IOleInPlaceSiteWindowless) {
    *out = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (iid == IID_IDispatch && ambients != Ambients::kNoDispatch) {
    *out = static_cast<IDispatch*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP TestSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                        LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  *frame = nullptr;
  *doc = nullptr;
  *pos = position;
  *clip = position;
  info->fMDIApp = FALSE;
  info->hwndFrame = window;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP TestSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                              UINT*) {
  if (id != DISPID_AMBIENT_USERMODE || ambients == Ambients::kRefuse) return DISP_E_MEMBERNOTFOUND;
  V_VT(result) = VT_BOOL;
  V_BOOL(result) = userMode ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

ContainerWindow::ContainerWindow(int width, int height) {
  static const wchar_t kClass[] = L"JkTestContainer";
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClass;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&windowClass);
  // Never activated: the display has no window manager, and the platform waits for one to withdraw
  // an activated (managed) window when it goes.
  window_ = CreateWindowExW(WS_EX_NOACTIVATE, kClass, L"Test container", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                            width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_) ShowWindow(window_, SW_SHOWNOACTIVATE);
  PumpMessages();
}

ContainerWindow::~ContainerWindow() {
  if (window_) DestroyWindow(window_);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace jk::test
