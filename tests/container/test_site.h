// The test container's site for one control: a client site whose ambient UserMode the test sets, an
// in-place site that allows windowless activation or not, and a window of the container when there
// is a display, whose device context it hands to a windowless control.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

namespace jk::test {

class TestSite : public IOleClientSite, public IOleInPlaceSiteWindowless, public IDispatch {
 public:
  TestSite() = default;
  virtual ~TestSite() = default;
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // How the site answers the control's ambient property requests.
  enum class Ambients {
    kAnswer,      // through IDispatch, with userMode
    kNoDispatch,  // the site has no IDispatch
    kRefuse,      // IDispatch, but every ambient property is refused
  };

  // What the site answers.
  bool userMode = true;
  Ambients ambients = Ambients::kAnswer;
  bool allowWindowless = true;
  HWND window = nullptr;  // the container's window (the parent of a windowed control)
  RECT position{0, 0, 32, 32};

  // What the site saw.
  DWORD activateFlags = 0xFFFFFFFF;  // of OnInPlaceActivateEx (0 for OnInPlaceActivate)
  int activations = 0;
  int deactivations = 0;
  LONG references = 1;  // held on the site, the test's own among them

  // IUnknown: the site lives on the test's stack; it counts, and never deletes itself.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** c) override {
    *c = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  STDMETHODIMP GetWindow(HWND* w) override {
    *w = window;
    return window ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override {
    ++activations;
    activateFlags = 0;
    return S_OK;
  }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override {
    ++deactivations;
    return S_OK;
  }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceSiteEx
  STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
    if (noRedraw) *noRedraw = FALSE;
    ++activations;
    activateFlags = flags;
    return S_OK;
  }
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override {
    ++deactivations;
    return S_OK;
  }
  STDMETHODIMP RequestUIActivate() override { return S_OK; }
  // IOleInPlaceSiteWindowless
  STDMETHODIMP CanWindowlessActivate() override { return allowWindowless ? S_OK : S_FALSE; }
  STDMETHODIMP GetCapture() override { return S_FALSE; }
  STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
  STDMETHODIMP GetFocus() override { return S_FALSE; }
  STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
  STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* dc) override {
    *dc = window ? ::GetDC(window) : nullptr;
    return *dc ? S_OK : E_FAIL;
  }
  STDMETHODIMP ReleaseDC(HDC dc) override {
    ::ReleaseDC(window, dc);
    return S_OK;
  }
  STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override { return S_OK; }
  STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return S_OK; }
  STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
  STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT* r) override {
    *r = 0;
    return S_OK;
  }

  // IDispatch: the ambient properties (UserMode only).
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override;
};

// A shown top-level window of the test container, destroyed with its owner; null when there is no
// display.
class ContainerWindow {
 public:
  ContainerWindow(int width, int height);
  ContainerWindow(const ContainerWindow&) = delete;
  ContainerWindow& operator=(const ContainerWindow&) = delete;
  ~ContainerWindow();
  HWND Get() const { return window_; }

 private:
  HWND window_;
};

// The message a test fails with when it needs a window and there is none.
inline constexpr char kNoDisplay[] =
    "no window can be made: the run has no display (Xvfb missing? see tools/install-deps.sh)";

// Runs the thread's pending messages (painting among them).
void PumpMessages();

}  // namespace jk::test
