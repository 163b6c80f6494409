// A stand-in core library for the loader's cases. Built several times with different exports:
//   FIXTURE_VERSION=<n>  jkmoduleinfo carries version n at byte offset 8
//   FIXTURE_NO_INFO      no jkmoduleinfo export
//   FIXTURE_NO_ENTRY     no jk_call export
// It logs every call it receives, so tests can see what the gate sent and in which order.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/protocol.h"

namespace {

struct LoggedCall {
  std::uint32_t opcode;
  std::uint64_t argument;
  std::int32_t firstWord;  // the first 4 bytes of the record, when there is one
  jk::NodeHandle handle;   // the handle that OP_NODE_ADDREF and OP_NODE_RELEASE carry
};

constexpr int kLogSize = 4096;
LoggedCall gLog[kLogSize];
std::atomic<int> gCount{0};

}  // namespace

extern "C" {

#ifndef FIXTURE_NO_INFO
__declspec(dllexport) jk::ModuleInfo jkmoduleinfo = {sizeof(jk::ModuleInfo), 0, FIXTURE_VERSION, 0};
#endif

#ifndef FIXTURE_NO_ENTRY
__declspec(dllexport) std::int32_t jk_call(std::uint32_t, std::uint32_t opcode, void* record) {
  int i = gCount.fetch_add(1);
  if (i < kLogSize) {
    std::int32_t first = 0;
    jk::NodeHandle handle = 0;
    bool handleArgument = opcode == jk::OP_NODE_ADDREF || opcode == jk::OP_NODE_RELEASE;
    if (handleArgument) {
      handle = jk::HandleFromArgument(record);
    } else if (record) {
      std::memcpy(&first, record, sizeof first);
    }
    gLog[i] = {opcode, reinterpret_cast<std::uintptr_t>(record), first, handle};
  }
  if (opcode == jk::OP_LAST_ERROR && record) {
    auto* error = static_cast<jk::ErrorRecord*>(record);
    error->code = 99;
    if (error->text && error->textCapacity > 0) {
      const char kText[] = "fixture error";
      std::size_t n = sizeof kText <= static_cast<std::size_t>(error->textCapacity)
                          ? sizeof kText
                          : static_cast<std::size_t>(error->textCapacity);
      std::memcpy(error->text, kText, n);
      static_cast<char*>(error->text)[n - 1] = 0;
    }
  }
  return 1;
}
#endif

__declspec(dllexport) int fixture_call_count() {
  return gCount.load() < kLogSize ? gCount.load() : kLogSize;
}

__declspec(dllexport) int fixture_get_call(int i, std::uint32_t* opcode, std::uint64_t* argument,
                                           std::int32_t* firstWord, jk::NodeHandle* handle) {
  if (i < 0 || i >= fixture_call_count()) return 0;
  *opcode = gLog[i].opcode;
  *argument = gLog[i].argument;
  *firstWord = gLog[i].firstWord;
  *handle = gLog[i].handle;
  return 1;
}

}  // extern "C"
