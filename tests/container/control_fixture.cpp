/*
 * Creates the registered control through COM for each test and takes it down again, with helpers
 * to reach its members and count live nodes. MakeControl sets the site before anything else is
 * asked of the control, and TearDown closes the control before taking the site away.
 */
#include "tests/container/control_fixture.h"

#include "shell/guids.h"

namespace jk::test {

void ContainerTest::SetUpTestSuite() {
  // S_FALSE means that OLE was already initialised on this thread, as when an earlier suite ran.
  const HRESULT hr = OleInitialize(nullptr);
  ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
}

void ContainerTest::SetUp() {
  control = MakeControl(&site);
  ASSERT_TRUE(control);
}

void ContainerTest::TearDown() {
  if (control) {
    control->Close(OLECLOSE_NOSAVE);
    control->SetClientSite(nullptr);
  }
  control.Reset();
}

ComPtr<IOleObject> ContainerTest::MakeControl(TestSite* s) {
  ComPtr<IOleObject> object;
  EXPECT_EQ(
      CoCreateInstance(CLSID_JkVariantCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.PutVoid()),
      S_OK);
  if (object && s) {
    EXPECT_EQ(object->SetClientSite(s), S_OK);
  }
  return object;
}

DispatchClient ContainerTest::Client(IUnknown* object, ComPtr<IDispatch>& holder) {
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, holder.PutVoid()), S_OK);
  return DispatchClient(holder.Get());
}

// Gives -1 when the library or its export can't be found, so a failure can't pass for a count of
// zero.
std::int32_t ContainerTest::LiveNodes() {
  HMODULE core = LoadLibraryW(L"jksd7.dll");
  if (!core) return -1;
  using Count = std::int32_t (*)(std::int32_t);
  auto count = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(core, "jk_live_count")));
  const std::int32_t n = count ? count(0) : -1;
  FreeLibrary(core);
  return n;
}

LONG IntOf(const DispatchClient& client, const wchar_t* name) {
  const Answer a = client.Get(name);
  EXPECT_EQ(a.hr, S_OK) << name;
  return a.i4();
}

}  // namespace jk::test
