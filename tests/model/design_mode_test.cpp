// Design mode: with a client site whose ambient UserMode answers FALSE every property put does
// nothing at all; gets and the error members still work.
#include <functional>
#include <string>

#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

// A container's site that answers the ambient properties through IDispatch (when it has one).
class AmbientSite : public IOleClientSite, public IDispatch {
 public:
  // answer: the HRESULT of the ambient query; value: what it yields.
  AmbientSite(bool hasDispatch, HRESULT answer, VARTYPE type, LONG value)
      : hasDispatch_(hasDispatch), answer_(answer), type_(type), value_(value) {}
  virtual ~AmbientSite() = default;

  int userModeQueries = 0;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IDispatch && hasDispatch_) {
      *out = static_cast<IDispatch*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  // IOleClientSite: nothing of it is asked by the control so far.
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
    EXPECT_TRUE(flags & DISPATCH_PROPERTYGET);
    EXPECT_EQ(params->cArgs, 0u);
    ++userModeQueries;
    if (FAILED(answer_)) return answer_;
    V_VT(result) = type_;
    if (type_ == VT_BOOL) {
      V_BOOL(result) = value_ ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      V_I4(result) = value_;
    }
    return S_OK;
  }

  ULONG refs() const { return refs_; }

 private:
  bool hasDispatch_;
  HRESULT answer_;
  VARTYPE type_;
  LONG value_;
  ULONG refs_ = 0;
};

class DesignMode : public RecordingTest {};

struct SiteCase {
  const char* name;
  bool hasDispatch;
  HRESULT answer;
  VARTYPE type;
  LONG value;
  bool userMode;
};

const SiteCase kSites[] = {
    {"UserMode FALSE", true, S_OK, VT_BOOL, 0, false},
    {"UserMode TRUE", true, S_OK, VT_BOOL, 1, true},
    {"UserMode 0 as VT_I4", true, S_OK, VT_I4, 0, false},
    {"no answer", true, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0, true},
    {"site without ambient properties", false, S_OK, VT_EMPTY, 0, true},
};

TEST_F(DesignMode, AmbientUserModeFollowsTheSite) {
  for (const SiteCase& k : kSites) {
    SCOPED_TRACE(k.name);
    AmbientSite site(k.hasDispatch, k.answer, k.type, k.value);
    {
      ControlOwner c;
      EXPECT_TRUE(c->AmbientUserMode()) << "no site: user mode";
      c->AttachClientSite(&site);
      EXPECT_EQ(c->AmbientUserMode() != FALSE, k.userMode);
      EXPECT_EQ(site.userModeQueries, k.hasDispatch ? 1 : 0);
    }
    EXPECT_EQ(site.refs(), 0u) << "the control let go of the site";
  }
}

struct PutCase {
  const char* name;
  std::function<void(CJkVariantCtrl&)> put;
  std::function<bool(CJkVariantCtrl&)> tookEffect;
};

bool RootIsFive(CJkVariantCtrl& c) {
  return c.GetInt() == 5;
}

const PutCase kPuts[] = {
    {"Int", [](CJkVariantCtrl& c) { c.SetInt(5); }, RootIsFive},
    {"Int64", [](CJkVariantCtrl& c) { c.SetInt64(5); }, RootIsFive},
    {"Double", [](CJkVariantCtrl& c) { c.SetDouble(5); }, RootIsFive},
    {"String", [](CJkVariantCtrl& c) { c.SetString("5"); }, RootIsFive},
    {"Id", [](CJkVariantCtrl& c) { c.SetId(5); }, [](CJkVariantCtrl& c) { return c.GetId() == 5; }},
    {"Date", [](CJkVariantCtrl& c) { c.SetDate(5.0); }, [](CJkVariantCtrl& c) { return c.GetDate() == 5.0; }},
    {"RefInt", [](CJkVariantCtrl& c) { c.SetRefInt(5); }, RootIsFive},
    {"RefInt64", [](CJkVariantCtrl& c) { c.SetRefInt64(5); }, RootIsFive},
    {"RefDouble", [](CJkVariantCtrl& c) { c.SetRefDouble(5); }, RootIsFive},
    {"RefString", [](CJkVariantCtrl& c) { c.SetRefString("5"); }, RootIsFive},
    {"RefDate", [](CJkVariantCtrl& c) { c.SetRefDate(5.0); },
     [](CJkVariantCtrl& c) { return c.GetDate() == 5.0; }},
    {"RefId", [](CJkVariantCtrl& c) { c.SetRefId(5); }, [](CJkVariantCtrl& c) { return c.GetRefId() == 5; }},
};

TEST_F(DesignMode, PutsChangeNothing) {
  for (const PutCase& p : kPuts) {
    SCOPED_TRACE(p.name);
    AmbientSite site(true, S_OK, VT_BOOL, 0);
    ControlOwner c;
    c->SetInt(1);
    const NodeHandle root = c->RootNode();
    c->SetLocalError("earlier");
    c->SetModifiedFlag(FALSE);
    c->AttachClientSite(&site);
    jkrec_reset();

    p.put(*c);

    EXPECT_EQ(site.userModeQueries, 1);
    EXPECT_EQ(jkrec_call_count(), 0);
    EXPECT_EQ(c->RootNode(), root);
    EXPECT_EQ(c->RefNode(), root);
    EXPECT_EQ(c->GetId(), 0);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(c->ErrorCode(), 22);
    EXPECT_STREQ(c->ErrorText(), "earlier");
    EXPECT_FALSE(p.tookEffect(*c));
    // Gets still work.
    EXPECT_EQ(c->GetInt(), 1);
    EXPECT_EQ(c->GetType(), NT_INT);
    c.Destroy();
  }
}

TEST_F(DesignMode, PutsWorkWhenTheSiteRunsTheControl) {
  for (const PutCase& p : kPuts) {
    SCOPED_TRACE(p.name);
    AmbientSite site(true, S_OK, VT_BOOL, 1);
    ControlOwner c;
    c->SetInt(1);
    c->SetModifiedFlag(FALSE);
    c->AttachClientSite(&site);
    p.put(*c);
    EXPECT_EQ(site.userModeQueries, 1);
    EXPECT_TRUE(c->IsModified());
    EXPECT_TRUE(p.tookEffect(*c));
    c.Destroy();
  }
}

TEST_F(DesignMode, TokenIsNotRedeemedAndStaysRedeemable) {
  ControlOwner giver;
  giver->SetInt(5);
  const std::int32_t token = giver->GetJkvar();
  AmbientSite site(true, S_OK, VT_BOOL, 0);
  ControlOwner c;
  c->SetInt(1);
  c->SetModifiedFlag(FALSE);
  c->AttachClientSite(&site);
  jkrec_reset();
  c->SetJkvar(token);
  EXPECT_EQ(jkrec_call_count(), 0);
  EXPECT_FALSE(c->IsModified());
  EXPECT_EQ(c->GetInt(), 1);
  c.Destroy();

  ControlOwner later;
  later->SetJkvar(token);
  EXPECT_EQ(later->GetInt(), 5);
}

TEST_F(DesignMode, MethodsStillWork) {
  AmbientSite site(true, S_OK, VT_BOOL, 0);
  ControlOwner c;
  c->AttachClientSite(&site);
  EXPECT_TRUE(c->CreateList());
  EXPECT_TRUE(c->AddListItem(-1));
  EXPECT_TRUE(c->AddChild(-1));
  EXPECT_TRUE(c->SetRefPath("X=0"));
  EXPECT_TRUE(c->RefCreateList());
  EXPECT_TRUE(c->RefAddListItem(-1));
  EXPECT_EQ(c->GetRefNItems(), 1);
  EXPECT_TRUE(c->RefMoveUp());
  EXPECT_TRUE(c->RemoveChild(-1));
  EXPECT_TRUE(c->IsModified());  // CreateList and RefCreateList mark it
  c.Destroy();
}

}  // namespace
}  // namespace jk::test
