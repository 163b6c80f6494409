// The control as an embedded object: misc status, user type, verbs and property pages, in-place
// activation (windowless where the site allows it), the extent it settles on, and the user mode it
// takes from its site.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "shell/guids.h"
#include "tests/container/control_fixture.h"

namespace jk::test {
namespace {

using Embedding = ContainerTest;

// The value is the sum 0x1 + 0x10 + 0x80 + 0x400 + 0x20000, in the order of the flags below.
// OLEMISC_ACTIVATEWHENVISIBLE would add 0x100.
TEST_F(Embedding, MiscStatusIs0x20491WithoutActivateWhenVisible) {
  DWORD status = 0;
  ASSERT_EQ(control->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20491u);
  EXPECT_EQ(status,
            static_cast<DWORD>(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                               OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST));
  EXPECT_FALSE(status & OLEMISC_ACTIVATEWHENVISIBLE);
}

TEST_F(Embedding, UserTypeIsStringOne) {
  // All three forms must give the same full text, so there is no shorter name for menus. Each call
  // allocates a new string that the caller frees.
  for (DWORD form : {USERCLASSTYPE_FULL, USERCLASSTYPE_SHORT, USERCLASSTYPE_APPNAME}) {
    LPOLESTR name = nullptr;
    ASSERT_EQ(control->GetUserType(form, &name), S_OK) << form;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"JkVariant Control") << form;
    CoTaskMemFree(name);
  }
}

TEST_F(Embedding, TheOneVerbIsThePropertiesVerb) {
  ComPtr<IEnumOLEVERB> verbs;
  ASSERT_EQ(control->EnumVerbs(verbs.Put()), S_OK);
  OLEVERB verb[2] = {};
  ULONG fetched = 0;
  // Asking for two verbs when there is one proves the list ends there: Next answers S_FALSE
  // because it fetched fewer than requested.
  EXPECT_EQ(verbs->Next(2, verb, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(verb[0].lVerb, OLEIVERB_PROPERTIES);
  ASSERT_NE(verb[0].lpszVerbName, nullptr);
  EXPECT_STRNE(verb[0].lpszVerbName, L"");
  CoTaskMemFree(verb[0].lpszVerbName);
}

TEST_F(Embedding, NamesExactlyItsPropertyPage) {
  ComPtr<ISpecifyPropertyPages> pages =
      Query<ISpecifyPropertyPages>(control.Get(), IID_ISpecifyPropertyPages);
  ASSERT_TRUE(pages);
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.cElems, 1u);
  EXPECT_TRUE(IsEqualCLSID(ids.pElems[0], CLSID_JkVariantPropPage));
  // The array belongs to the caller once GetPages has succeeded.
  CoTaskMemFree(ids.pElems);
}

// A sink of the event interface, as a container connects one.
class EventSink : public IDispatch {
 public:
  virtual ~EventSink() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__DJkVariantOCXEvents) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is kept for the test to read and does not control lifetime: the sink lives on the
  // test's stack, so Release must not delete it even at zero.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return S_OK;
  }

  // Starts at 1 for the test's own hold, so one connection brings it to 2.
  int references = 1;
};

// Checks that the class description and the connection points agree: the default source interface
// named by the class info is the one a container can connect to, and it is the sole connection
// point listed.
TEST_F(Embedding, DescribesItsClassAndOffersTheEventInterfaceForConnections) {
  ComPtr<IProvideClassInfo2> classInfo = Query<IProvideClassInfo2>(control.Get(), IID_IProvideClassInfo2);
  ASSERT_TRUE(classInfo);
  GUID events{};
  ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_TRUE(IsEqualIID(events, DIID__DJkVariantOCXEvents));
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(IsEqualCLSID(attr->guid, CLSID_JkVariantCtrl));
  // The attributes belong to the type info, which has to free them itself; attr must not be read
  // after this.
  coclass->ReleaseTypeAttr(attr);

  ComPtr<IConnectionPointContainer> points =
      Query<IConnectionPointContainer>(control.Get(), IID_IConnectionPointContainer);
  ASSERT_TRUE(points);
  ComPtr<IConnectionPoint> none;
  // Property change notifications are not offered, so a container can't subscribe to them here.
  EXPECT_EQ(points->FindConnectionPoint(IID_IPropertyNotifySink, none.Put()), CONNECT_E_NOCONNECTION);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(points->FindConnectionPoint(DIID__DJkVariantOCXEvents, point.Put()), S_OK);
  ComPtr<IEnumConnectionPoints> all;
  ASSERT_EQ(points->EnumConnectionPoints(all.Put()), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(all->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  // Next hands over a counted reference in a raw pointer, which no ComPtr would release.
  listed[0]->Release();

  EventSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  EXPECT_EQ(sink.references, 2) << "the connection holds the sink";
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.references, 1);
  // The first Unadvise used up the cookie, so a second one must fail rather than release the sink
  // again.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

// The control asks for windowless activation (GetControlFlags); the site decides.
TEST_F(Embedding, ActivatesWindowlessWhereTheSiteAllowsItAndInAWindowOtherwise) {
  // Both passes run the same verb with the same position; the site's answer is the single
  // difference, so it alone decides between the two results.
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "windowless allowed" : "windowless refused");
    ContainerWindow container(200, 150);
    ASSERT_TRUE(container.Get()) << kNoDisplay;
    TestSite s;
    s.allowWindowless = allow;
    s.window = container.Get();
    ComPtr<IOleObject> object = MakeControl(&s);
    ASSERT_TRUE(object);
    RECT position{0, 0, 32, 32};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &s, 0, container.Get(), &position), S_OK);
    EXPECT_EQ(s.activations, 1);
    // The site records the flags it was activated with, which shows that the control told it which
    // kind of activation it chose.
    EXPECT_EQ(s.activateFlags, allow ? static_cast<DWORD>(ACTIVATE_WINDOWLESS) : 0u);
    HWND window = nullptr;
    // GetWindow is how a container tells the two apart: a windowless object has no window to give
    // and fails the call.
    const HRESULT hr = Query<IOleInPlaceObject>(object.Get(), IID_IOleInPlaceObject)->GetWindow(&window);
    if (allow) {
      EXPECT_NE(hr, S_OK);
      EXPECT_EQ(window, nullptr);
      // Windowless and active, it draws at its place in the container's device context.
      HDC dc = GetDC(container.Get());
      EXPECT_EQ(Query<IViewObject>(object.Get(), IID_IViewObject)
                    ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr, nullptr, nullptr, 0),
                S_OK);
      ReleaseDC(container.Get(), dc);
    } else {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(GetParent(window), container.Get());
    }
    // Closing an active control must also deactivate it in place, which the site counts.
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(s.deactivations, 1);
    if (!allow) {
      EXPECT_FALSE(IsWindow(window)) << "the control's window goes with the deactivation";
    }
    object->SetClientSite(nullptr);
  }
}

enum class Activation { kNone, kWindowless, kWindowed };

// One combination of mode and activation, with the size the control must report after being asked
// for another.
struct ExtentCase {
  const char* name;
  bool userMode;
  Activation activation;
  bool designPixels;  // 32 x 32 pixels of the screen; otherwise 847 x 847 HIMETRIC
};
void PrintTo(const ExtentCase& c, std::ostream* os) {
  *os << c.name;
}

class Extent : public ContainerTest, public ::testing::WithParamInterface<ExtentCase> {};

TEST_P(Extent, ARequestOf5000By2000HimetricEndsAsThePartSays) {
  const ExtentCase& c = GetParam();
  ContainerWindow container(200, 150);
  // Without activation no window is needed, so those cases can run even where none can be created.
  if (c.activation != Activation::kNone) {
    ASSERT_TRUE(container.Get()) << kNoDisplay;
  }
  TestSite s;
  s.userMode = c.userMode;
  s.allowWindowless = c.activation == Activation::kWindowless;
  s.window = container.Get();
  ComPtr<IOleObject> object = MakeControl(&s);
  ASSERT_TRUE(object);
  if (c.activation != Activation::kNone) {
    RECT position{0, 0, 32, 32};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &s, 0, container.Get(), &position), S_OK);
  }
  // Far from both possible results and not square, so a control that accepted the request would
  // fail on either axis. SetExtent still has to answer S_OK: the size is overridden, not refused.
  SIZEL size{5000, 2000};
  ASSERT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  SIZEL got{};
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &got), S_OK);
  // 32 pixels at 96 dpi: 32 * 2540 / 96 = 846.67 HIMETRIC, rounded to 847.
  LONG expected = 847;
  if (c.designPixels) {
    HDC screen = GetDC(nullptr);
    // MulDiv rounds to the nearest whole number. At 120 dpi this gives 677, but at 96 dpi it gives
    // 847 as well, so there the case can't be told from the fixed extent.
    expected = MulDiv(32, 2540, GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(got.cx, expected);
  EXPECT_EQ(got.cy, expected);
  object->Close(OLECLOSE_NOSAVE);
  object->SetClientSite(nullptr);
}

// Design mode and a window are both needed for the size to follow the screen; with either missing,
// the fixed extent is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Extent,
    ::testing::Values(ExtentCase{"design_mode_with_a_window", false, Activation::kWindowed, true},
                      ExtentCase{"user_mode_with_a_window", true, Activation::kWindowed, false},
                      ExtentCase{"design_mode_windowless", false, Activation::kWindowless, false},
                      ExtentCase{"design_mode_not_active", false, Activation::kNone, false},
                      ExtentCase{"user_mode_not_active", true, Activation::kNone, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts do nothing in design mode, and drawing shows the image only there: both tell which mode the
// control took from its site.
struct AmbientCase {
  const char* name;
  bool hasSite;
  TestSite::Ambients ambients;
  bool userMode;  // what the site answers, when it answers
  bool expectUserMode;
};
void PrintTo(const AmbientCase& c, std::ostream* os) {
  *os << c.name;
}

class AmbientUserMode : public ContainerTest, public ::testing::WithParamInterface<AmbientCase> {};

// Uses a control and site of its own, since the fixture's control always has a site and one case
// needs none.
TEST_P(AmbientUserMode, DecidesWhetherPutsTakeEffect) {
  const AmbientCase& c = GetParam();
  TestSite s;
  s.ambients = c.ambients;
  s.userMode = c.userMode;
  ComPtr<IOleObject> object = MakeControl(c.hasSite ? &s : nullptr);
  ASSERT_TRUE(object);
  ComPtr<IDispatch> holder;
  DispatchClient client = Client(object.Get(), holder);
  VARIANT seven = I4(7);
  // The put answers S_OK in both modes, so its result says nothing about the mode. Reading back
  // does: 7 when the put took effect, 0 when it was ignored.
  ASSERT_EQ(client.Put(L"Int", &seven).hr, S_OK);
  EXPECT_EQ(IntOf(client, L"Int"), c.expectUserMode ? 7 : 0);
  object->SetClientSite(nullptr);
}

// The first three cases hold userMode at false yet expect user mode, so the result must come from
// the control's own default when its site gives no answer. Design mode takes a site that
// explicitly says so.
INSTANTIATE_TEST_SUITE_P(
    Sites, AmbientUserMode,
    ::testing::Values(
        AmbientCase{"no_site", false, TestSite::Ambients::kAnswer, false, true},
        AmbientCase{"site_without_ambient_properties", true, TestSite::Ambients::kNoDispatch, false, true},
        AmbientCase{"site_that_refuses_user_mode", true, TestSite::Ambients::kRefuse, false, true},
        AmbientCase{"site_in_user_mode", true, TestSite::Ambients::kAnswer, true, true},
        AmbientCase{"site_in_design_mode", true, TestSite::Ambients::kAnswer, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jk::test
