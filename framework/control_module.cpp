#include "framework/control_module.h"

namespace jk {
namespace {

COleControlModule* g_module = nullptr;
LONG g_locks = 0;

}  // namespace

COleControlModule::COleControlModule() {
  g_module = this;
}

COleControlModule::~COleControlModule() {
  if (g_module == this) g_module = nullptr;
}

BOOL COleControlModule::InitInstance() {
  return TRUE;
}
int COleControlModule::ExitInstance() {
  return 0;
}

BOOL COleControlModule::Attach(HINSTANCE instance) {
  instance_ = instance;
  return InitInstance();
}

void COleControlModule::Detach() {
  ExitInstance();
}

COleControlModule* COleControlModule::Current() {
  return g_module;
}

void LockModule() {
  InterlockedIncrement(&g_locks);
}
void UnlockModule() {
  InterlockedDecrement(&g_locks);
}
LONG ModuleLockCount() {
  return InterlockedCompareExchange(&g_locks, 0, 0);
}

HRESULT CanUnloadModule() {
  return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

}  // namespace jk
