// The core library's counts of live nodes and live slots in this process (its jk_live_count export),
// which tests check to prove that nothing outlives them. -1 while the library is not loaded here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/protocol.h"

namespace jk::test {

inline std::int32_t LiveCount(std::int32_t what) {
  using LiveCountFn = std::int32_t (*)(std::int32_t);
  HMODULE core = GetModuleHandleA(kCoreLibraryName);
  if (!core) return -1;
  auto fn = reinterpret_cast<LiveCountFn>(reinterpret_cast<void*>(GetProcAddress(core, kLiveCountName)));
  return fn ? fn(what) : -1;
}

inline std::int32_t LiveNodes() {
  return LiveCount(0);
}

inline std::int32_t LiveSlots() {
  return LiveCount(1);
}

}  // namespace jk::test
