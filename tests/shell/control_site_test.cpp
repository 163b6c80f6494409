// The control asks its container for the ambient user mode through the client site, and hands the
// answer to its model: in design mode a put through the control does nothing.
#include "shell/jkvariant_ctrl.h"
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

class ControlSite : public RecordingTest {};

// A control made for the test, let go with its owner.
class Control {
 public:
  Control() : control_(new CJkVariantCtrl()) {}
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control() { control_->GetInnerUnknown()->Release(); }
  CJkVariantCtrl* operator->() const { return control_; }

 private:
  CJkVariantCtrl* control_;
};

TEST_F(ControlSite, AmbientUserModeFollowsTheSite) {
  for (const SiteCase& k : kSites) {
    SCOPED_TRACE(k.name);
    AmbientSite site(k.hasDispatch, k.answer, k.type, k.value);
    {
      Control c;
      EXPECT_TRUE(c->AmbientUserMode()) << "no site: user mode";
      c->AttachClientSite(&site);
      EXPECT_EQ(c->AmbientUserMode() != FALSE, k.userMode);
      EXPECT_EQ(site.userModeQueries, k.hasDispatch ? 1 : 0);
    }
    EXPECT_EQ(site.refs(), 0u) << "the control let go of the site";
  }
}

TEST_F(ControlSite, APutAsksTheSiteAndChangesNothingInDesignMode) {
  for (const bool userMode : {false, true}) {
    SCOPED_TRACE(userMode ? "user mode" : "design mode");
    AmbientSite site(true, S_OK, VT_BOOL, userMode ? 1 : 0);
    {
      Control c;
      c->Root().SetInt(1);
      c->SetModifiedFlag(FALSE);
      c->AttachClientSite(&site);
      jkrec_reset();
      c->Root().SetInt(5);
      EXPECT_EQ(site.userModeQueries, 1);
      EXPECT_EQ(jkrec_call_count(), userMode ? 2 : 0) << "a new root, and the old one released";
      EXPECT_EQ(c->Root().GetInt(), userMode ? 5 : 1);
      EXPECT_EQ(c->IsModified() != FALSE, userMode);
    }
    EXPECT_EQ(site.refs(), 0u);
  }
}

}  // namespace
}  // namespace jk::test
