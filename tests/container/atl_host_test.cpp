// The control in a container nobody here wrote: the platform's ATL control host (the "AtlAxWin"
// window class of atl.dll, loaded at run time). The host creates it from its ProgID, activates it in
// place, hands out its IDispatch, and shows nothing of it at run time.
#include <gtest/gtest.h>

#include "tests/container/canvas.h"
#include "tests/container/control_fixture.h"

namespace jk::test {
namespace {

class AtlHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const HRESULT hr = OleInitialize(nullptr);
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
  }
  void SetUp() override {
    atl_ = LoadLibraryW(L"atl.dll");
    ASSERT_NE(atl_, nullptr);
    init_ = reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(atl_, "AtlAxWinInit")));
    getControl_ = reinterpret_cast<HRESULT(WINAPI*)(HWND, IUnknown**)>(
        reinterpret_cast<void*>(GetProcAddress(atl_, "AtlAxGetControl")));
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(getControl_, nullptr);
    ASSERT_TRUE(init_());
  }
  void TearDown() override {
    if (atl_) FreeLibrary(atl_);
  }

  HMODULE atl_ = nullptr;
  BOOL(WINAPI* init_)() = nullptr;
  HRESULT(WINAPI* getControl_)(HWND, IUnknown**) = nullptr;
};

TEST_F(AtlHost, CreatesActivatesAndDrivesTheControlWhichStaysInvisible) {
  ContainerWindow container(300, 200);
  ASSERT_TRUE(container.Get()) << kNoDisplay;
  HWND host = CreateWindowExW(0, L"AtlAxWin", L"JKVARIANTOCX.JkVariantCtrl.1", WS_CHILD | WS_VISIBLE, 20, 20,
                              100, 80, container.Get(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  PumpMessages();

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(getControl_(host, unknown.Put()), S_OK);
  ASSERT_TRUE(unknown);
  ComPtr<IOleObject> object;
  ASSERT_EQ(unknown->QueryInterface(IID_IOleObject, object.PutVoid()), S_OK);
  ComPtr<IOleClientSite> hostSite;
  ASSERT_EQ(object->GetClientSite(hostSite.Put()), S_OK);
  EXPECT_TRUE(hostSite) << "the host is the control's site";

  // The host allows windowless activation, which the control asks for: active in place without a
  // window, it draws at its place in the host's device context when it is given no bounds.
  ComPtr<IOleInPlaceObject> inPlace;
  ASSERT_EQ(unknown->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()), S_OK);
  HWND window = nullptr;
  EXPECT_NE(inPlace->GetWindow(&window), S_OK);
  EXPECT_EQ(window, nullptr);
  ComPtr<IViewObject> view;
  ASSERT_EQ(unknown->QueryInterface(IID_IViewObject, view.PutVoid()), S_OK);
  HDC hostDc = GetDC(host);
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hostDc, nullptr, nullptr, nullptr, 0),
            S_OK)
      << "not active windowless";
  ReleaseDC(host, hostDc);
  SIZEL extent{};
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
  EXPECT_EQ(extent.cx, 847) << "the run-time extent";
  EXPECT_EQ(extent.cy, 847);

  // Its members, through the IDispatch the host hands out: the host is in user mode, so puts work.
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  DispatchClient client(dispatch.Get());
  VARIANT value = I4(42);
  ASSERT_EQ(client.Put(L"Int", &value).hr, S_OK);
  EXPECT_EQ(IntOf(client, L"Int"), 42);
  ASSERT_EQ(client.Method(L"CreateList", {}).hr, S_OK);
  VARIANT at = I4(0);
  ASSERT_EQ(client.Method(L"AddListItem", {&at}).hr, S_OK);
  EXPECT_EQ(IntOf(client, L"NItems"), 1);

  // Nothing of the design-time image reaches the host's window when it paints.
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages();
  Canvas picture(100, 80, 0x3A5F21);
  HDC dc = GetDC(host);
  ASSERT_TRUE(picture.CopyFrom(dc, 0, 0));
  ReleaseDC(host, dc);
  int imagePixels = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.At(x, y);
      if (p == 0x0000FF || p == 0x000000) ++imagePixels;
    }
  }
  EXPECT_EQ(imagePixels, 0) << "blue or black pixels of the design-time image in the host";

  inPlace.Reset();
  view.Reset();
  object.Reset();
  hostSite.Reset();
  dispatch.Reset();
  unknown.Reset();
  DestroyWindow(host);
}

}  // namespace
}  // namespace jk::test
