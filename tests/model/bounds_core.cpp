// A stand-in jksd7.dll for the limits the real library never reaches: it fills every text buffer it
// is given to the last byte of the capacity, without a terminator, and its error texts are longer
// than the control's error slot. Nodes are fixed by handle value:
//   1 NT_STRING of size 4   2 NT_WSTRING of 3 characters   3 NT_INT of 4 bytes   4 NT_LIST of 2 items
//   5 NT_WSTRING whose size in bytes does not fit 32 bits
// Every other call fails with error 77.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "base/protocol.h"

namespace {

using namespace jk;

std::int32_t g_reads = 0;

bool Describe(NodeHandle node, NodeRecord* r) {
  switch (node) {
    case 1:
      r->type = NT_STRING, r->size = 4, r->count = 1;
      return true;
    case 2:
      r->type = NT_WSTRING, r->size = 3, r->count = 1;
      return true;
    case 3:
      r->type = NT_INT, r->size = 4, r->count = 1;
      return true;
    case 4:
      r->type = NT_LIST, r->size = 0, r->count = 2;
      return true;
    case 5:
      r->type = NT_WSTRING, r->size = 0x40000000, r->count = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) ModuleInfo jkmoduleinfo = {sizeof(ModuleInfo), 0, kLibraryVersion, 0};

__declspec(dllexport) std::int32_t jk_call(std::uint32_t, std::uint32_t opcode, void* record) {
  switch (opcode) {
    case OP_CLIENT_VERSION:
      return 1;
    case OP_LAST_ERROR: {
      auto* e = static_cast<ErrorRecord*>(record);
      e->code = 77;
      if (e->text && e->textCapacity > 0)
        std::memset(e->text, 'E', static_cast<std::size_t>(e->textCapacity));
      return 1;
    }
    case OP_NODE_INFO: {
      auto* r = static_cast<NodeRecord*>(record);
      return Describe(r->handle, r) ? 1 : 0;
    }
    case OP_NODE_READ: {
      auto* r = static_cast<NodeRecord*>(record);
      ++g_reads;
      NodeRecord info{};
      if (!Describe(r->handle, &info) || r->capacity < 0 || (r->capacity > 0 && !r->data)) return 0;
      if (r->type == NT_WSTRING) {
        auto* out = static_cast<char16_t*>(r->data);
        for (std::int32_t i = 0; i < r->capacity / 2; ++i) out[i] = u'W';
      } else {
        std::memset(r->data,
                    info.type == NT_STRING ? 'S'
                    : info.type == NT_INT  ? 'N'
                                           : 'L',
                    static_cast<std::size_t>(r->capacity));
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Number of OP_NODE_READ calls so far.
__declspec(dllexport) std::int32_t bounds_read_count() {
  return g_reads;
}

}  // extern "C"
