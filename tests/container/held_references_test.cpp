// What the control and its property page hold on the objects a container hands them: one reference
// for each site, sink, page site and object kept, however often the same one is handed again (as
// containers do when they re-site a form or reload it), one for each connection made, and none left
// once it is taken back or the holder goes.
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "shell/guids.h"
#include "tests/container/control_fixture.h"

namespace jk::test {
namespace {

// A site, view sink, page site, event sink and page object at once: the test container's site (which
// counts the references held on it), with the sinks' interfaces beside it.
class CountingObject : public TestSite, public IAdviseSink, public IPropertyPageSite {
 public:
  IUnknown* Identity() { return static_cast<IOleClientSite*>(this); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IAdviseSink) {
      *out = static_cast<IAdviseSink*>(this);
    } else if (iid == IID_IPropertyPageSite) {
      *out = static_cast<IPropertyPageSite*>(this);
    } else if (iid == DIID__DJkVariantOCXEvents) {
      *out = static_cast<IDispatch*>(this);
    } else {
      return TestSite::QueryInterface(iid, out);
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return TestSite::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestSite::Release(); }

  // IAdviseSink
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override {}
  STDMETHODIMP_(void) OnClose() override {}

  // IPropertyPageSite
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID* locale) override {
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// The holders under test: a control and a property page of the module, and the control's event
// connection point.
struct Holders {
  ComPtr<IOleObject> control;
  ComPtr<IViewObject> view;
  ComPtr<IConnectionPoint> events;
  ComPtr<IPropertyPage> page;
};

class HeldReferences : public ContainerTest {
 protected:
  static Holders MakeHolders() {
    Holders h;
    h.control = MakeControl(nullptr);
    h.view = Query<IViewObject>(h.control.Get(), IID_IViewObject);
    ComPtr<IConnectionPointContainer> points =
        Query<IConnectionPointContainer>(h.control.Get(), IID_IConnectionPointContainer);
    if (points) points->FindConnectionPoint(DIID__DJkVariantOCXEvents, h.events.Put());
    EXPECT_EQ(CoCreateInstance(CLSID_JkVariantPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               h.page.PutVoid()),
              S_OK);
    EXPECT_TRUE(h.control && h.view && h.events && h.page);
    return h;
  }
};

// A holder that keeps one object at a time: what it is handed replaces what it kept.
struct KeeperCase {
  const char* name;
  // Hands object to the holder; null takes back what it keeps.
  HRESULT (*hand)(Holders& h, CountingObject* object);
  // What the holder answers it keeps (with a reference for the caller); null: it is not asked.
  IUnknown* (*kept)(Holders& h);
};
void PrintTo(const KeeperCase& c, std::ostream* os) {
  *os << c.name;
}

const KeeperCase kKeepers[] = {
    {"client_site", [](Holders& h, CountingObject* o) { return h.control->SetClientSite(o); },
     [](Holders& h) -> IUnknown* {
       IOleClientSite* site = nullptr;
       h.control->GetClientSite(&site);
       return site;
     }},
    {"view_sink", [](Holders& h, CountingObject* o) { return h.view->SetAdvise(DVASPECT_CONTENT, 0, o); },
     [](Holders& h) -> IUnknown* {
       IAdviseSink* sink = nullptr;
       h.view->GetAdvise(nullptr, nullptr, &sink);
       return sink;
     }},
    {"page_site", [](Holders& h, CountingObject* o) { return h.page->SetPageSite(o); }, nullptr},
    {"page_object",
     [](Holders& h, CountingObject* o) {
       IUnknown* objects[] = {o ? o->Identity() : nullptr};
       return h.page->SetObjects(o ? 1 : 0, o ? objects : nullptr);
     },
     nullptr},
};

class Keepers : public HeldReferences, public ::testing::WithParamInterface<KeeperCase> {};

TEST_P(Keepers, HoldOneReferenceHoweverOftenTheSameObjectIsHandedAndNoneOnceItIsTakenBack) {
  const KeeperCase& c = GetParam();
  CountingObject object;
  Holders h = MakeHolders();
  for (int handed = 1; handed <= 3; ++handed) {
    ASSERT_EQ(c.hand(h, &object), S_OK);
    EXPECT_EQ(object.references, 2) << "handed " << handed << " times";
  }
  if (c.kept) {
    IUnknown* kept = c.kept(h);
    ASSERT_NE(kept, nullptr);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(kept->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    kept->Release();
    EXPECT_EQ(identity.Get(), object.Identity());
    identity.Reset();
    EXPECT_EQ(object.references, 2) << "what it handed out was the caller's";
  }
  ASSERT_EQ(c.hand(h, nullptr), S_OK);
  EXPECT_EQ(object.references, 1) << "taken back";
  if (c.kept) {
    EXPECT_EQ(c.kept(h), nullptr);
  }

  // A holder that goes gives back what it keeps.
  ASSERT_EQ(c.hand(h, &object), S_OK);
  ASSERT_EQ(c.hand(h, &object), S_OK);
  EXPECT_EQ(object.references, 2);
  h = Holders{};
  EXPECT_EQ(object.references, 1) << "the holder went";
}

INSTANTIATE_TEST_SUITE_P(Holders, Keepers, ::testing::ValuesIn(kKeepers),
                         [](const auto& info) { return std::string(info.param.name); });

// A holder of connections: each one made holds the sink once, each one ended gives it back.
struct ConnectionCase {
  const char* name;
  // Connects sink (null: none) to the holder.
  HRESULT (*advise)(Holders& h, CountingObject* sink, DWORD* cookie);
  HRESULT (*unadvise)(Holders& h, DWORD cookie);
};
void PrintTo(const ConnectionCase& c, std::ostream* os) {
  *os << c.name;
}

const ConnectionCase kConnections[] = {
    {"event_connection_point",
     [](Holders& h, CountingObject* s, DWORD* k) { return h.events->Advise(s ? s->Identity() : nullptr, k); },
     [](Holders& h, DWORD k) { return h.events->Unadvise(k); }},
    {"ole_object_advise", [](Holders& h, CountingObject* s, DWORD* k) { return h.control->Advise(s, k); },
     [](Holders& h, DWORD k) { return h.control->Unadvise(k); }},
};

class Connections : public HeldReferences, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(Connections, HoldTheSinkOnceForEachConnectionAndGiveItBackWhenItEnds) {
  const ConnectionCase& c = GetParam();
  CountingObject sink;
  Holders h = MakeHolders();
  DWORD cookies[3] = {};
  for (int made = 1; made <= 3; ++made) {
    ASSERT_EQ(c.advise(h, &sink, &cookies[made - 1]), S_OK);
    EXPECT_EQ(sink.references, 1 + made) << "connections made: " << made;
  }
  EXPECT_NE(cookies[0], cookies[1]);
  EXPECT_NE(cookies[1], cookies[2]);
  DWORD none = 0;
  EXPECT_EQ(c.advise(h, nullptr, &none), E_POINTER);
  EXPECT_EQ(sink.references, 4);
  for (int ended = 1; ended <= 3; ++ended) {
    ASSERT_EQ(c.unadvise(h, cookies[ended - 1]), S_OK);
    EXPECT_EQ(sink.references, 4 - ended) << "connections ended: " << ended;
  }
  EXPECT_NE(c.unadvise(h, cookies[0]), S_OK) << "ended already";
  EXPECT_EQ(sink.references, 1);

  // A control that goes ends its connections.
  ASSERT_EQ(c.advise(h, &sink, &cookies[0]), S_OK);
  ASSERT_EQ(c.advise(h, &sink, &cookies[1]), S_OK);
  EXPECT_EQ(sink.references, 3);
  h.control->Close(OLECLOSE_NOSAVE);
  h = Holders{};
  EXPECT_EQ(sink.references, 1) << "the control went";
}

INSTANTIATE_TEST_SUITE_P(Holders, Connections, ::testing::ValuesIn(kConnections),
                         [](const auto& info) { return std::string(info.param.name); });

// The references on an object, as its AddRef and Release answer them.
ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Enumerators hold a snapshot: each connection's sink (or the connection point, and with it the
// control) while the enumerator or a clone of it lives, with a further reference for what Next hands
// out, which is the caller's.
TEST_F(HeldReferences, EnumeratorsHoldTheirSnapshotWhileTheyLiveAndHandOutTheCallersReferences) {
  CountingObject sink;
  Holders h = MakeHolders();
  DWORD cookies[2] = {};
  for (DWORD& cookie : cookies) ASSERT_EQ(h.events->Advise(sink.Identity(), &cookie), S_OK);
  ASSERT_EQ(sink.references, 3);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(h.events->EnumConnections(connections.Put()), S_OK);
  EXPECT_EQ(sink.references, 5) << "the snapshot holds both connections";
  CONNECTDATA got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(sink.references, 7);
  for (ULONG i = 0; i < fetched; ++i) {
    EXPECT_EQ(got[i].pUnk, static_cast<IDispatch*>(&sink)) << "the sink as the event interface";
    EXPECT_EQ(got[i].dwCookie, cookies[i]);
    got[i].pUnk->Release();
  }
  ComPtr<IEnumConnections> clone;
  ASSERT_EQ(connections->Clone(clone.Put()), S_OK);
  EXPECT_EQ(sink.references, 7) << "the clone holds the snapshot again";
  clone.Reset();
  for (DWORD cookie : cookies) ASSERT_EQ(h.events->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.references, 3) << "ended connections stay in the snapshot";
  connections.Reset();
  EXPECT_EQ(sink.references, 1);

  ComPtr<IConnectionPointContainer> container =
      Query<IConnectionPointContainer>(h.control.Get(), IID_IConnectionPointContainer);
  ASSERT_TRUE(container);
  const ULONG control = CountOf(h.control.Get());
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
  EXPECT_EQ(CountOf(h.control.Get()), control + 1) << "the snapshot holds the point, a part of the control";
  ComPtr<IEnumConnectionPoints> pointsClone;
  ASSERT_EQ(points->Clone(pointsClone.Put()), S_OK);
  EXPECT_EQ(CountOf(h.control.Get()), control + 2);
  points.Reset();
  pointsClone.Reset();
  EXPECT_EQ(CountOf(h.control.Get()), control);
}

// The page keeps one reference for each object in the list it is handed, the same object listed
// thrice among them.
TEST_F(HeldReferences, APageHoldsEachListedObjectOnceForEachEntry) {
  CountingObject object;
  Holders h = MakeHolders();
  IUnknown* thrice[] = {object.Identity(), object.Identity(), object.Identity()};
  for (int handed = 1; handed <= 2; ++handed) {
    ASSERT_EQ(h.page->SetObjects(3, thrice), S_OK);
    EXPECT_EQ(object.references, 4) << "handed " << handed << " times";
  }
  ASSERT_EQ(h.page->SetObjects(1, thrice), S_OK);
  EXPECT_EQ(object.references, 2);
  ASSERT_EQ(h.page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(object.references, 1);
}

// The module's cache of the type library holds it once, however often a change of locale has it
// loaded again (the platform hands the library it has loaded already, with a further reference).
TEST_F(HeldReferences, TheTypeLibraryCacheHoldsTheLibraryOnceAcrossChangesOfLocale) {
  ComPtr<IDispatch> dispatch = Query<IDispatch>(control.Get(), IID_IDispatch);
  ASSERT_TRUE(dispatch);
  const LCID locales[] = {MAKELCID(0x0409, SORT_DEFAULT), MAKELCID(0x0407, SORT_DEFAULT)};
  ComPtr<ITypeLib> lib;
  ULONG before = 0;
  for (int round = 0; round < 6; ++round) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, locales[round % 2], info.Put()), S_OK);
    ComPtr<ITypeLib> containing;
    UINT index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(containing.Put(), &index), S_OK);
    info.Reset();
    if (round == 0) {
      lib = std::move(containing);
      before = CountOf(lib.Get());
      continue;
    }
    ASSERT_EQ(containing.Get(), lib.Get()) << "one library for both locales";
    containing.Reset();
    EXPECT_EQ(CountOf(lib.Get()), before) << "round " << round;
  }
}

// A container that re-sites its control (a form shown again, a document reloaded) hands it the same
// site each time, and activates it in place.
TEST_F(HeldReferences, AControlResitedTenTimesEndsWithTheSiteCountWhereItStarted) {
  TestSite resited;
  const LONG start = resited.references;
  ComPtr<IOleObject> object = MakeControl(nullptr);
  ASSERT_TRUE(object);
  RECT position{0, 0, 32, 32};
  for (int round = 1; round <= 10; ++round) {
    ASSERT_EQ(object->SetClientSite(&resited), S_OK);
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &resited, 0, nullptr, &position), S_OK);
    ASSERT_EQ(resited.activateFlags, static_cast<DWORD>(ACTIVATE_WINDOWLESS));
    ASSERT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(resited.references, start + 1) << "round " << round << ": the client site alone is kept";
  }
  EXPECT_EQ(resited.activations, 10);
  EXPECT_EQ(resited.deactivations, 10);
  ASSERT_EQ(object->SetClientSite(nullptr), S_OK);
  EXPECT_EQ(resited.references, start);
  object.Reset();
  EXPECT_EQ(resited.references, start);
}

}  // namespace
}  // namespace jk::test
