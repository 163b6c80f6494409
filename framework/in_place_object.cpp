// In-place activation of a control: windowless when the control asks for it (windowlessActivate in
// GetControlFlags) and the site allows it, in a child window of the container otherwise; UI
// activation; the device context of the control's area.
#include "framework/ole_control.h"

namespace jk {

// Asks the site for permission, settles windowless or windowed, announces the activation, records
// the state, and only then fetches the window context and creates a window if one is needed. A
// call while already active changes nothing and answers S_OK.
HRESULT COleControl::InPlaceActivate(LONG, IOleClientSite* activeSite, LPCRECT) {
  if (inPlaceActive_) return S_OK;
  IOleClientSite* site = activeSite ? activeSite : site_.Get();
  if (!site) return E_UNEXPECTED;
  ComPtr<IOleInPlaceSite> inPlaceSite;
  if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlaceSite.PutVoid())) || !inPlaceSite)
    return OLE_E_NOT_INPLACEACTIVE;
  // A site refuses with S_FALSE, which would pass SUCCEEDED, so the test is against S_OK itself.
  if (inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;

  ComPtr<IOleInPlaceSiteWindowless> windowless;
  if (GetControlFlags() & windowlessActivate) {
    // A refusal here is no error: the pointer is reset and activation goes on with a child window.
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless.PutVoid())) || !windowless ||
        windowless->CanWindowlessActivate() != S_OK)
      windowless.Reset();
  }
  BOOL noRedraw = FALSE;
  HRESULT hr;
  ComPtr<IOleInPlaceSiteEx> siteEx;
  if (windowless) {
    hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
  } else if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteEx, siteEx.PutVoid())) && siteEx) {
    hr = siteEx->OnInPlaceActivateEx(&noRedraw, 0);
  } else {
    hr = inPlaceSite->OnInPlaceActivate();
  }
  if (FAILED(hr)) return hr;
  // Recorded before the calls that can still fail: InPlaceDeactivate, which cleans up after them,
  // returns at once while inPlaceActive_ is false and needs inPlaceSite_ to tell the site that the
  // activation is over.
  inPlaceActive_ = true;
  inPlaceSite_ = inPlaceSite;
  windowlessSite_ = windowless;

  OLEINPLACEFRAMEINFO frameInfo{};
  frameInfo.cb = sizeof frameInfo;
  RECT clip{};
  // The site fills position_, which CreateControlWindow uses next; the clip rectangle and the
  // frame data are not kept.
  hr = inPlaceSite->GetWindowContext(frame_.Put(), uiWindow_.Put(), &position_, &clip, &frameInfo);
  if (SUCCEEDED(hr) && !windowless) {
    HWND parent = nullptr;
    hr = inPlaceSite->GetWindow(&parent);
    if (SUCCEEDED(hr) && !CreateControlWindow(parent, position_)) hr = E_FAIL;
  }
  if (FAILED(hr)) {
    InPlaceDeactivate();
    return hr;
  }
  return S_OK;
}

HRESULT COleControl::UIActivate() {
  if (!inPlaceActive_) return E_UNEXPECTED;
  if (uiActive_) return S_OK;
  // Set before the calls to the container, so that a nested UIActivate returns at once.
  uiActive_ = true;
  inPlaceSite_->OnUIActivate();
  auto* active = static_cast<IOleInPlaceActiveObject*>(this);
  if (frame_) frame_->SetActiveObject(active, nullptr);
  if (uiWindow_) uiWindow_->SetActiveObject(active, nullptr);
  if (windowlessSite_) {
    windowlessSite_->SetFocus(TRUE);
  } else if (window_) {
    SetFocus(window_);
  }
  return S_OK;
}

// InPlaceDeactivate calls this while the frame and site pointers are still held; without an active
// UI it does nothing.
STDMETHODIMP COleControl::UIDeactivate() {
  if (!uiActive_) return S_OK;
  uiActive_ = false;
  if (uiWindow_) uiWindow_->SetActiveObject(nullptr, nullptr);
  if (frame_) frame_->SetActiveObject(nullptr, nullptr);
  if (windowlessSite_) windowlessSite_->SetFocus(FALSE);
  if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

STDMETHODIMP COleControl::InPlaceDeactivate() {
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  DestroyControlWindow();
  inPlaceActive_ = false;
  ComPtr<IOleInPlaceSiteEx> siteEx;
  if (windowlessSite_) {
    windowlessSite_->OnInPlaceDeactivateEx(TRUE);
  } else if (SUCCEEDED(inPlaceSite_->QueryInterface(IID_IOleInPlaceSiteEx, siteEx.PutVoid())) && siteEx) {
    siteEx->OnInPlaceDeactivateEx(TRUE);
  } else {
    inPlaceSite_->OnInPlaceDeactivate();
  }
  // Released last, because the notifications above go through these pointers.
  frame_.Reset();
  uiWindow_.Reset();
  windowlessSite_.Reset();
  inPlaceSite_.Reset();
  return S_OK;
}

STDMETHODIMP COleControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  position_ = *position;
  if (window_) {
    // MoveWindow takes a size where RECT holds edges: left 10 and right 110 give a width of 100.
    // Without a window only position_ changes.
    MoveWindow(window_, position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
  }
  return S_OK;
}

STDMETHODIMP COleControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP COleControl::ContextSensitiveHelp(BOOL) {
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::ReactivateAndUndo() {
  return E_NOTIMPL;
}

// The control handles no window message of its own when windowless.
STDMETHODIMP COleControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  if (result) *result = 0;
  // S_FALSE tells the site that the message was not handled.
  return S_FALSE;
}

STDMETHODIMP COleControl::GetDropTarget(IDropTarget** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::TranslateAccelerator(LPMSG) {
  // S_FALSE leaves the keystroke to the container.
  return S_FALSE;
}

STDMETHODIMP COleControl::OnFrameWindowActivate(BOOL) {
  return S_OK;
}

STDMETHODIMP COleControl::OnDocWindowActivate(BOOL) {
  return S_OK;
}

STDMETHODIMP COleControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
  return S_OK;
}

STDMETHODIMP COleControl::EnableModeless(BOOL) {
  return S_OK;
}

// The rectangle and flags reach only a windowless site. ReleaseDC chooses its branch from the same
// members, so a context must be given back before deactivation clears them.
HDC COleControl::GetDC(LPCRECT rect, DWORD flags) {
  if (windowlessSite_) {
    HDC dc = nullptr;
    if (FAILED(windowlessSite_->GetDC(rect, flags, &dc))) return nullptr;
    return dc;
  }
  return window_ ? ::GetDC(window_) : nullptr;
}

void COleControl::ReleaseDC(HDC dc) {
  if (!dc) return;
  if (windowlessSite_) {
    windowlessSite_->ReleaseDC(dc);
  } else if (window_) {
    ::ReleaseDC(window_, dc);
  }
}

// Repaints the whole area by the first route that exists: the windowless site, the control's
// window, or, with neither, the view sink, where -1 stands for the entire view.
void COleControl::InvalidateControl() {
  if (windowlessSite_) {
    windowlessSite_->InvalidateRect(nullptr, FALSE);
  } else if (window_) {
    InvalidateRect(window_, nullptr, TRUE);
  } else if (viewSink_) {
    viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
  }
}

}  // namespace jk
