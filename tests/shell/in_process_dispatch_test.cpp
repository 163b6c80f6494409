// The control's IDispatch used in-process against the call-recording core library: what reaches the
// handlers (narrow text, null text, 64-bit values), that refused calls reach no handler, and that
// an aggregated control answers through its outer object.
#include <string>

#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"
#include "tests/model/recording_log.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

class InProcessDispatch : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    IUnknown* inner = CJkVariantCtrl::CreateObject(nullptr);
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_)), S_OK);
    inner->Release();
  }
  void TearDown() override {
    dispatch_->Release();
    RecordingTest::TearDown();
  }

  // The only OP_NODE_CREATE since the log was reset, as it went in.
  static NodeRecord CreateRecord() {
    const auto calls = RecordedCalls();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.empty() ? 0u : calls[0].opcode, OP_NODE_CREATE);
    return calls.empty() ? NodeRecord{} : Before<NodeRecord>(calls[0]);
  }

  DispatchClient client() const { return DispatchClient(dispatch_); }
  IDispatch* dispatch_ = nullptr;
};

TEST_F(InProcessDispatch, NullBstrReachesTheStringPutAsNullText) {
  VARIANT v = Bstr(nullptr);
  ASSERT_EQ(client().Put(L"String", &v).hr, S_OK);
  const NodeRecord r = CreateRecord();
  EXPECT_EQ(r.type, NT_STRING);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.data, nullptr);
}

TEST_F(InProcessDispatch, BstrReachesTheStringPutAsAnsiText) {
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner pins code page 1252";
  VARIANT v = Bstr(L"caf\u00e9");
  ASSERT_EQ(client().Put(L"String", &v).hr, S_OK);
  VariantClear(&v);
  const NodeRecord r = CreateRecord();
  EXPECT_EQ(r.type, NT_STRING);
  EXPECT_EQ(r.size, 5);
  // The node holds the narrow bytes as they were handed over.
  Answer type = client().Get(L"Type");
  EXPECT_EQ(V_I4(&type.result), NT_STRING);
  char bytes[5] = {};
  jkrec_reset();
  Answer text = client().Get(L"String");
  EXPECT_STREQ(V_BSTR(&text.result), L"caf\u00e9");
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 2u);
  const NodeRecord read = Before<NodeRecord>(calls[1]);
  ASSERT_TRUE(core::Read(read.handle, {read.type, read.size, read.count}, bytes, sizeof bytes));
  EXPECT_STREQ(bytes, "caf\xe9");
}

TEST_F(InProcessDispatch, EightByteValuesReachTheInt64Put) {
  VARIANT v = I8(-1099511627776LL);
  ASSERT_EQ(client().Put(L"Int64", &v).hr, S_OK);
  const NodeRecord r = CreateRecord();
  EXPECT_EQ(r.type, NT_INT);
  EXPECT_EQ(r.size, 8);
  Answer back = client().Get(L"Int64");
  EXPECT_EQ(V_VT(&back.result), VT_I8);
  EXPECT_EQ(V_I8(&back.result), -1099511627776LL);
}

TEST_F(InProcessDispatch, RefusedCallsReachNoHandler) {
  VARIANT value = I4(3);
  VARIANT text = Bstr(L"abc");
  VARIANT one = I4(1);
  EXPECT_EQ(client().Put(L"Type", &value).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(client().Put(L"Int", &text).hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(client().Call(client().Id(L"Int"), DISPATCH_PROPERTYGET, {&one}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(jkrec_call_count(), 0);
  VariantClear(&text);
}

// An outer object that counts what its aggregated control hands to it.
class Outer : public IUnknown {
 public:
  IUnknown* inner = nullptr;
  int queries = 0;
  ULONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    ++queries;
    if (iid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST_F(InProcessDispatch, AnAggregatedControlAnswersThroughItsOuterObject) {
  Outer outer;
  outer.inner = CJkVariantCtrl::CreateObject(&outer);
  IDispatch* d = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "the interface's reference is the outer object's";
  IUnknown* identity = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.queries, 1);
  identity->Release();
  VARIANT v = I4(4);
  EXPECT_EQ(DispatchClient(d).Put(L"Int", &v).hr, S_OK);
  EXPECT_EQ(DispatchClient(d).Get(L"Int").i4(), 4);
  d->Release();
  EXPECT_EQ(outer.refs, 1u);
  outer.inner->Release();  // destroys the control
}

}  // namespace
}  // namespace jk::test
