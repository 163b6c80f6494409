// The Windows module's exports (names fixed by jksd7.def): the entry point, the module information
// that carries the library's version, and the live counts for tests. The functions are __cdecl on
// both bitnesses (JkCallFn, JkLiveCountFn).
#include <cstdint>

#include "base/protocol.h"
#include "jksd7/library.h"

extern "C" {

std::int32_t JK_CDECL jk_call(std::uint32_t flags, std::uint32_t opcode, void* record) {
  return jksd7::Call(flags, opcode, record);
}

std::int32_t JK_CDECL jk_live_count(std::int32_t what) {
  return jksd7::LiveCount(what);
}

extern const jk::ModuleInfo jkmoduleinfo;
const jk::ModuleInfo jkmoduleinfo = {sizeof(jk::ModuleInfo), 0, jk::kLibraryVersion, 0};

}  // extern "C"
