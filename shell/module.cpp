// The module object of JKVARIANT.OCX and its entry points DllMain, DllGetClassObject and
// DllCanUnloadNow. Loading the module does nothing beyond constructing the module object and the
// class objects; in particular it does not touch the core library.
#include <windows.h>
#include <objbase.h>

#include "base/module_runtime.h"
#include "framework/control_module.h"
#include "framework/object_factory.h"

namespace jk {

class CJkvariant_ocxApp : public COleControlModule {
 public:
  BOOL InitInstance() override { return COleControlModule::InitInstance(); }
  int ExitInstance() override { return COleControlModule::ExitInstance(); }
};

CJkvariant_ocxApp theApp;

}  // namespace jk

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return jk::theApp.Attach(instance);
    case DLL_PROCESS_DETACH:
      jk::theApp.Detach();
      // A module that unloads keeps no thread storage (hosts free unused libraries any number of times).
      jk::ReleaseModuleRuntime(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return jk::COleObjectFactory::GetClassObject(clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return jk::CanUnloadModule();
}
