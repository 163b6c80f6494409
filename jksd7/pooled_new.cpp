// The Windows module's operator new and delete, every form, on the library's pool (pool.h): the
// module links its runtime statically, so these serve everything inside it (nodes' member arrays,
// values, the temporaries of a call, the runtime's own containers) and nothing outside it. A thread
// that leaves hands its cached blocks back (dll_main.cpp). Portable: a test program links it to run
// the library on the pool natively.
#include <cstddef>
#include <new>

#include "jksd7/pool.h"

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
