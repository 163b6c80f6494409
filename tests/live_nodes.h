// The core library's count of live nodes in this process (its jk_live_count export), which tests
// check to prove that nothing outlives them. -1 while the library is not loaded here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/protocol.h"

namespace jk::test {

inline std::int32_t LiveNodes() {
  using LiveCountFn = std::int32_t (*)(std::int32_t);
  HMODULE core = GetModuleHandleA(kCoreLibraryName);
  if (!core) return -1;
  auto fn = reinterpret_cast<LiveCountFn>(reinterpret_cast<void*>(GetProcAddress(core, kLiveCountName)));
  return fn ? fn(0) : -1;
}

}  // namespace jk::test
