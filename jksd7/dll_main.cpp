// The entry point of jksd7.dll. A thread that leaves hands the blocks its pool cache holds back to
// their spans (pool.h), so that a process whose threads come and go keeps no memory for them. A
// module that unloads gives back what it took: its thread storage (its own slots and the runtime's
// keys) and its memory, so a host may load and free it any number of times. When the process ends,
// the system takes all of it back, and other threads, stopped anywhere, may hold the pool's locks.
#include <windows.h>

#include <cstdlib>

#include "base/module_runtime.h"
#include "jksd7/node_table.h"
#include "jksd7/pool.h"
#include "jksd7/thread_slot.h"
#include "jksd7/trim_timer.h"

namespace {

bool gUnloading = false;  // FreeLibrary, not the end of the process

// Run by the runtime's teardown after the static objects' destructors (the slot table's maps give
// their blocks back into the pool there): registered before any of them is made.
void ReleaseMemoryOfAnUnloadedModule() {
  if (!gUnloading) return;
  jksd7::NodeTable::Instance().ReleaseAll();
  jksd7::PoolReleaseAll();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // No static object of the module has been made yet: each is made at its first use.
      return std::atexit(ReleaseMemoryOfAnUnloadedModule) == 0;
    case DLL_THREAD_DETACH:
      jksd7::PoolThreadEnds();
      break;
    case DLL_PROCESS_DETACH:
      gUnloading = reserved == nullptr;
      // No trim may run in a module that has gone (its memory goes back whole below).
      if (gUnloading) jksd7::TrimTimer::Stop();
      jksd7::PoolThreadEnds();
      jksd7::ThreadSlot::CloseAll();
      jk::ReleaseModuleRuntime(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
