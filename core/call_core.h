// The one gate to the core library: loads jksd7.dll on first use, checks its version, announces the
// control's own, and forwards every call unchanged. While the library cannot be loaded it answers the
// error queries itself, so that every failure has a readable reason.
#pragma once

#include <cstdint>

#include "base/protocol.h"

namespace jk {

// Arguments and result are those of jk_call. Safe to call from any thread.
std::int32_t CallCore(std::uint32_t flags, std::uint32_t opcode, void* record);

// The opcodes that take a node handle in place of a record (OP_NODE_ADDREF, OP_NODE_RELEASE), with the
// handle passed whole on either bitness (see HandleArgument).
std::int32_t CallCoreWithHandle(std::uint32_t opcode, NodeHandle handle);

// Called only by CallCore. Stores jk_call into *entry on success.
bool LoadCoreLibrary(JkCallFn* entry);

}  // namespace jk
