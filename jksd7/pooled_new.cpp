// The Windows module's operator new and delete, every form, on the library's pool (pool.h): the
// module links its runtime statically, so these serve everything inside it (nodes' member arrays,
// values, the temporaries of a call, the runtime's own containers) and nothing outside it. A thread
// that leaves hands its cached blocks back; the module's DllMain also lives here.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "base/module_runtime.h"
#include "jksd7/node_table.h"
#include "jksd7/pool.h"
#include "jksd7/thread_slot.h"

namespace {

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = jksd7::PoolAllocate(size, alignment)) return p;
  throw std::bad_alloc();
}

constexpr std::size_t kPlain = 16;

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return jksd7::PoolAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return jksd7::PoolAllocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return jksd7::PoolAllocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return jksd7::PoolAllocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p) noexcept {
  jksd7::PoolFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  jksd7::PoolFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  jksd7::PoolFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  jksd7::PoolFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  jksd7::PoolFree(p);
}

namespace {

bool gUnloading = false;  // FreeLibrary, not the end of the process

// Run by the runtime's teardown after the static objects' destructors (the slot table's maps give
// their blocks back into the pool there): registered before any of them.
void ReleaseMemoryOfAnUnloadedModule() {
  if (!gUnloading) return;
  jksd7::NodeTable::Instance().ReleaseAll();
  jksd7::PoolReleaseAll();
}

}  // namespace

// A module that unloads gives back what it took: its thread storage (its own slots and the runtime's
// keys) and its memory, so a host may load and free it any number of times. When the process ends,
// the system takes all of it back, and other threads, stopped anywhere, may hold the pool's locks.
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
      jksd7::PoolThreadEnds();
      jksd7::ThreadSlot::CloseAll();
      jk::ReleaseModuleRuntime(reserved != nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
