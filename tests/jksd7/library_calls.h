// Typed wrappers around jk_call for the library's tests, free of any test framework (the
// ThreadSanitizer stress uses them without GoogleTest).
#pragma once

#include <cstdint>

#include "base/protocol.h"
#include "jksd7/library.h"

namespace jksd7test {

using jk::NodeHandle;

inline std::int32_t Call(std::uint32_t opcode, void* record) {
  return jksd7::Call(0, opcode, record);
}

inline std::int32_t AddRef(NodeHandle h) {
  return Call(jk::OP_NODE_ADDREF, jk::HandleArgument(h));
}
inline std::int32_t Release(NodeHandle h) {
  return Call(jk::OP_NODE_RELEASE, jk::HandleArgument(h));
}

inline jk::NodeRecord Record(std::int32_t type, std::int32_t size, std::int32_t count, const void* data,
                             std::int32_t id = 0) {
  jk::NodeRecord r{};
  r.id = id;
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = const_cast<void*>(data);
  return r;
}

}  // namespace jksd7test
