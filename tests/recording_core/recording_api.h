// Control interface of the call-recording, fault-injecting build of jksd7.dll (bin/recording/).
// That build is the real core library with a recorder in front of jk_call: it logs every call with a
// copy of its record before and after, and can make the n-th call of an opcode fail with a given error.
// Test programs link against it, so the control's LoadLibraryA("jksd7.dll") finds the same module.
#pragma once

#include <cstdint>

struct JkRecordedCall {
  std::uint32_t flags;
  std::uint32_t opcode;
  std::int32_t result;
  std::int32_t reserved;
  std::uint64_t argument;   // the record's address; for OP_NODE_ADDREF and OP_NODE_RELEASE the handle
  std::uint8_t before[40];  // the record as it was on entry (bytes past its size are zero)
  std::uint8_t after[40];   // the record as the library left it
  char path[256];           // OP_PATH_RESOLVE: the path text, cut to 255 bytes
  // OP_ITEMS_APPEND, OP_ITEMS_REPLACE and OP_NODES_RELEASE: the first handles of the run given;
  // OP_ITEMS_GET: the first handles written. The rest are 0.
  std::uint64_t run[16];
};

#ifndef JKREC_EXPORT
#define JKREC_API extern "C" __declspec(dllimport)
#else
#define JKREC_API JKREC_EXPORT
#endif

// Forgets the log and every pending fault.
JKREC_API void jkrec_reset();
// Number of calls logged since the last reset.
JKREC_API std::int32_t jkrec_call_count();
// Copies call i (0-based) of the log; returns 0 when there is no such call.
JKREC_API std::int32_t jkrec_get_call(std::int32_t i, JkRecordedCall* out);
// Makes the nth call (1 = the next) of opcode fail: it returns 0 without reaching the library, and
// the last error becomes (code, text).
JKREC_API void jkrec_fail(std::uint32_t opcode, std::int32_t nth, std::int32_t code, const char* text);
