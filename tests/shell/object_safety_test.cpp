// IObjectSafety of the registered control, as script hosts ask it. The flag that enables
// INTERFACESAFE_FOR_UNTRUSTED_CALLER is one for the whole process, so this program starts with it
// clear and the tests run in the order written.
#include <windows.h>
#include <objsafe.h>

#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/shell/control_fixtures.h"

namespace jk {
namespace {

// An interface no control has.
constexpr GUID kForeignIid = {0x3C1B2F10, 0x0D6A, 0x4E5B, {0x9A, 0x11, 0x52, 0x7E, 0x44, 0x08, 0x6B, 0x2D}};

class ObjectSafety : public test::ControlSuite {
 protected:
  static ComPtr<IObjectSafety> NewControl() {
    return ControlSuite::NewControl<IObjectSafety>(IID_IObjectSafety);
  }

  // The enabled options that safety reports for iid (the call must succeed).
  static DWORD Enabled(IObjectSafety* safety, REFIID iid) {
    DWORD supported = 0;
    DWORD enabled = 0xDEAD;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    return enabled;
  }
};

TEST_F(ObjectSafety, FreshProcessReportsUntrustedDataEnabledOnly) {
  ComPtr<IObjectSafety> safety = NewControl();
  ASSERT_TRUE(safety);
  for (const IID* iid : {&IID_IDispatch, &IID_IUnknown, &DIID__DJkVariantOCX, &IID_IObjectSafety}) {
    EXPECT_EQ(Enabled(safety.Get(), *iid), 2u);
  }
}

TEST_F(ObjectSafety, RequestsThatChangeNothing) {
  ComPtr<IObjectSafety> safety = NewControl();
  ASSERT_TRUE(safety);
  const struct {
    DWORD mask;
    DWORD enabled;
    HRESULT hr;
  } cases[] = {
      {3, 2, S_OK},    // untrusted data only: always enabled already
      {1, 0, S_OK},    // clearing what is not set
      {2, 0, S_OK},    // clearing untrusted data is not possible
      {0, 1, S_OK},    // enabled bits outside the mask
      {4, 4, E_FAIL},  // an option the control does not know
      {5, 1, E_FAIL},  // a known option beside an unknown one: nothing is taken
      {0xFFFFFFFF, 0xFFFFFFFF, E_FAIL},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, k.mask, k.enabled), k.hr)
        << "mask " << k.mask << " enabled " << k.enabled;
    EXPECT_EQ(Enabled(safety.Get(), IID_IDispatch), 2u) << "mask " << k.mask << " enabled " << k.enabled;
  }
}

TEST_F(ObjectSafety, InterfacesTheControlLacks) {
  ComPtr<IObjectSafety> safety = NewControl();
  ASSERT_TRUE(safety);
  for (const IID* iid : {&kForeignIid, &IID_IClassFactory}) {
    DWORD supported = 0xDEAD;
    DWORD enabled = 0xDEAD;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 3u) << "written also for an interface the control lacks";
    EXPECT_EQ(enabled, 2u);
    // Refused before the mask is looked at, so no E_FAIL and no enabling.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, 0xFF, 0xFF), E_NOINTERFACE);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, 1, 1), E_NOINTERFACE);
  }
  EXPECT_EQ(Enabled(safety.Get(), IID_IDispatch), 2u);
  // Null outputs: only the query's answer.
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, nullptr), S_OK);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(kForeignIid, nullptr, nullptr), E_NOINTERFACE);
  DWORD enabled = 0xDEAD;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), S_OK);
  EXPECT_EQ(enabled, 2u);
}

TEST_F(ObjectSafety, SharesTheControlsIdentityAndCount) {
  ComPtr<IObjectSafety> safety = NewControl();
  ASSERT_TRUE(safety);
  ComPtr<IUnknown> viaSafety;
  ComPtr<IDispatch> dispatch;
  ComPtr<IUnknown> viaDispatch;
  ASSERT_EQ(safety.As(IID_IUnknown, &viaSafety), S_OK);
  ASSERT_EQ(safety.As(IID_IDispatch, &dispatch), S_OK);
  ASSERT_EQ(dispatch.As(IID_IUnknown, &viaDispatch), S_OK);
  EXPECT_EQ(viaSafety.Get(), viaDispatch.Get());
  ComPtr<IObjectSafety> again;
  ASSERT_EQ(dispatch.As(IID_IObjectSafety, &again), S_OK);
  // One count for the object: an AddRef through one interface shows in the other's Release.
  const ULONG up = safety->AddRef();
  EXPECT_EQ(dispatch->Release(), up - 1);
  dispatch->AddRef();
  safety->Release();
}

// From here on the process-wide flag is set.
TEST_F(ObjectSafety, EnablingUntrustedCallersHoldsForEveryControlAndInterface) {
  ComPtr<IObjectSafety> first = NewControl();
  ASSERT_TRUE(first);
  ASSERT_EQ(Enabled(first.Get(), IID_IDispatch), 2u);
  EXPECT_EQ(first->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
  EXPECT_EQ(Enabled(first.Get(), IID_IDispatch), 3u);
  EXPECT_EQ(Enabled(first.Get(), IID_IUnknown), 3u);
  EXPECT_EQ(Enabled(first.Get(), DIID__DJkVariantOCX), 3u);

  ComPtr<IObjectSafety> second = NewControl();
  ASSERT_TRUE(second);
  EXPECT_EQ(Enabled(second.Get(), IID_IDispatch), 3u) << "a control created later";

  // No request clears it, on either control.
  EXPECT_EQ(first->SetInterfaceSafetyOptions(IID_IDispatch, 1, 0), S_OK);
  EXPECT_EQ(second->SetInterfaceSafetyOptions(IID_IUnknown, 3, 0), S_OK);
  EXPECT_EQ(Enabled(first.Get(), IID_IDispatch), 3u);
  EXPECT_EQ(Enabled(second.Get(), IID_IDispatch), 3u);

  first.Reset();
  second.Reset();
  ComPtr<IObjectSafety> third = NewControl();
  ASSERT_TRUE(third);
  EXPECT_EQ(Enabled(third.Get(), IID_IDispatch), 3u) << "after every control that saw it is gone";
  DWORD supported = 0;
  DWORD enabled = 0;
  EXPECT_EQ(third->GetInterfaceSafetyOptions(kForeignIid, &supported, &enabled), E_NOINTERFACE);
  EXPECT_EQ(enabled, 3u);
}

}  // namespace
}  // namespace jk
