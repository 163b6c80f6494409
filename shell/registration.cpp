// Self-registration of the module: DllRegisterServer and DllUnregisterServer (type library first,
// then the classes), and DllInstall, which does the same for the current user only.
#include <windows.h>
#include <olectl.h>

#include <string>

#include "framework/control_module.h"
#include "framework/object_factory.h"
#include "framework/registry.h"
#include "shell/guids.h"

namespace {

// The command line that selects the current user's registration: regsvr32 /n /i:user.
bool IsPerUser(LPCWSTR cmdLine) {
  return cmdLine && CompareStringOrdinal(cmdLine, -1, L"user", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// The type library from the module's own TYPELIB resource, then every class of the module.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  const jk::COleControlModule* module = jk::COleControlModule::Current();
  if (!module || !jk::AfxOleRegisterTypeLib(module->Instance(), jk::LIBID_JKVARIANT_OCXLib)) {
    return SELFREG_E_TYPELIB;
  }
  if (!jk::COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

// Removes what DllRegisterServer wrote, the type library first. While the control of the other
// bitness stays registered (a 32-bit and a 64-bit module side by side), the keys that both share stay
// for it: the type library, now naming that module, its interfaces and the ProgID.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const jk::COleControlModule* module = jk::COleControlModule::Current();
  if (!module) return SELFREG_E_TYPELIB;
  const std::wstring other = jk::OtherViewServer(jk::CLSID_JkVariantCtrl);
  const BOOL typeLib = other.empty() ? jk::AfxOleUnregisterTypeLib(jk::LIBID_JKVARIANT_OCXLib,
                                                                   jk::kTypeLibMajor, jk::kTypeLibMinor, 0)
                                     : jk::HandOverTypeLib(module->Instance(), jk::LIBID_JKVARIANT_OCXLib,
                                                           jk::kTypeLibMajor, jk::kTypeLibMinor, 0, other);
  if (!typeLib) return SELFREG_E_TYPELIB;
  if (!jk::COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}

// regsvr32 /n /i:user registers for the current user only (HKCU\Software\Classes), and
// regsvr32 /u /n /i:user removes that registration; nothing is written for the machine. Any other
// command line is refused.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine) {
  if (!IsPerUser(cmdLine)) return E_INVALIDARG;
  jk::PerUserClasses scope;
  if (!scope.Open()) return E_FAIL;
  return install ? DllRegisterServer() : DllUnregisterServer();
}
