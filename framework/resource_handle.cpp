#include "framework/resource_handle.h"

#include "framework/control_module.h"

namespace jk {
namespace {

HMODULE CodeModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CodeModule), &module);
  return module;
}

}  // namespace

HINSTANCE AfxFindResourceHandle(LPCWSTR name, LPCWSTR type) {
  const COleControlModule* current = COleControlModule::Current();
  const HMODULE candidates[] = {current ? current->Instance() : nullptr, CodeModule(),
                                GetModuleHandleW(nullptr)};
  for (HMODULE module : candidates) {
    if (module && FindResourceW(module, name, type)) return module;
  }
  return nullptr;
}

}  // namespace jk
