// Self-registration of the module: DllRegisterServer and DllUnregisterServer.
#include <windows.h>
#include <olectl.h>

#include "framework/object_factory.h"

// Registers every class of the module. The type library, once the module carries one, is
// registered before the classes.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  if (!jk::COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

// Removes what DllRegisterServer wrote.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  if (!jk::COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}
