// JKVARIANT.OCX loaded and unloaded by COM as hosts that free unused libraries do: each life is an
// apartment that makes a control, uses it, releases it and frees the module (CoFreeUnusedLibrariesEx
// with no delay), and the module must then be gone.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/modules/module_lives.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

std::string ControlLife() {
  if (FAILED(CoInitialize(nullptr))) return "CoInitialize failed";
  std::string fault;
  {
    ComPtr<IDispatch> control;
    const HRESULT made = CoCreateInstance(CLSID_JkVariantCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                          control.PutVoid());
    if (FAILED(made)) {
      fault = "CoCreateInstance: " + std::to_string(made);
    } else {
      // A value through the core library, so that the control's whole path runs.
      DispatchClient client(control.Get());
      VARIANT seven = I4(7);
      if (client.Put(L"Int", &seven).hr != S_OK)
        fault = "put Int failed";
      else if (client.Get(L"Int").i4() != 7)
        fault = "Int does not read back";
    }
  }
  CoFreeUnusedLibrariesEx(0, 0);
  if (fault.empty() && GetModuleHandleW(L"JKVARIANT.OCX")) fault = "the module stayed loaded";
  CoUninitialize();
  return fault;
}

TEST(ControlLives, TenThousandLoadsInOneThreadKeepNoThreadStorage) {
  LivesInOneThread(ControlLife);
}

TEST(ControlLives, TenThousandLoadsInThreadsOfTheirOwnKeepNoThreadStorage) {
  LivesInThreadsOfTheirOwn(ControlLife);
}

}  // namespace
}  // namespace jk::test
