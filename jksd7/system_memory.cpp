#include "jksd7/system_memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace jksd7 {

void* SystemPagesTake(std::size_t bytes) {
#ifdef _WIN32
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  return std::aligned_alloc(kPageUnit, bytes);
#endif
}

void SystemPagesGive(void* pages, std::size_t) {
#ifdef _WIN32
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  std::free(pages);
#endif
}

void* SystemHeapTake(std::size_t bytes, bool zeroed) {
  return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void SystemHeapGive(void* block) {
  std::free(block);
}

}  // namespace jksd7
