// The core library's entry points, as the Windows module exports them and as tests and other builds
// of the library (the call-recording one) call them directly.
#pragma once

#include <cstdint>

namespace jksd7 {

// jk_call: runs one operation. `opcode` is one of jk::Opcode, `record` its call record (for
// OP_NODE_ADDREF and OP_NODE_RELEASE the handle argument of jk::HandleArgument). `flags` is accepted
// and not looked at. Returns 1 on success; 0 on failure, with this thread's last error set. Never
// throws.
std::int32_t Call(std::uint32_t flags, std::uint32_t opcode, void* record);

// jk_live_count: the number of live nodes (`what` = 0) or live slots (`what` = 1); -1 for any other
// `what`.
std::int32_t LiveCount(std::int32_t what);

// Sets this thread's last error exactly as a failing call does. `text` is stored as given (cut to
// the library's text limit); a null text stores an empty one.
void SetLastError(std::int32_t code, const char* text);

}  // namespace jksd7
