// The registered control created in the test container: its interfaces, its site, a late-binding
// client for its members, and the core library's live node count.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/com_ptr.h"
#include "tests/container/test_site.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {

class ContainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A new control with site (null: none) set as its client site.
  static ComPtr<IOleObject> MakeControl(TestSite* site);
  // interface iid of object (null when it has none).
  template <typename T>
  static ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> p;
    if (object) object->QueryInterface(iid, p.PutVoid());
    return p;
  }
  // The control's members by name; holder keeps the control's IDispatch.
  static DispatchClient Client(IUnknown* control, ComPtr<IDispatch>& holder);
  // Live nodes in the core library jksd7.dll that the control uses.
  static std::int32_t LiveNodes();
  // The control's module, once a control has been made.
  static HMODULE ControlModule() { return GetModuleHandleW(L"JKVARIANT.OCX"); }

  TestSite site;
  ComPtr<IOleObject> control;
};

// Whole values as a DispatchClient answers them.
LONG IntOf(const DispatchClient& client, const wchar_t* name);

}  // namespace jk::test
