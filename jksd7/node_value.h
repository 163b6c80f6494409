// Node types and values: which type, size and count combinations exist, and the checked copy of a
// value that OP_NODE_CREATE and OP_NODE_ASSIGN store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/protocol.h"
#include "jksd7/error_texts.h"

namespace jksd7 {

// The element kind of a numeric scalar or array type.
enum class Base { kInt, kUInt, kReal, kTime };

constexpr bool IsNumericScalar(std::int32_t type) {
  return type >= jk::NT_INT && type <= jk::NT_TIME;
}
constexpr bool IsNumericArray(std::int32_t type) {
  return type >= jk::NT_INT_ARRAY && type <= jk::NT_TIME_ARRAY;
}
constexpr bool IsNumeric(std::int32_t type) {
  return IsNumericScalar(type) || IsNumericArray(type);
}
constexpr bool IsText(std::int32_t type) {
  return type == jk::NT_STRING || type == jk::NT_WSTRING;
}

// For numeric types only.
constexpr Base BaseOf(std::int32_t type) {
  return static_cast<Base>((IsNumericArray(type) ? type - jk::kArrayTypeOffset : type) - jk::NT_INT);
}

// The element sizes a numeric base allows: 1, 2, 4, 8 for integers, 4, 8 for reals, 8 for times.
bool IsValidWidth(Base base, std::int32_t size);

// The largest value a node keeps, in bytes: what one read's 32-bit capacity can take.
inline constexpr std::uint64_t kMaxValueBytes = 0x7FFFFFFF;

// A checked, copied value, ready to be put into a node.
struct NodeValue {
  std::int32_t type = jk::NT_EMPTY;
  std::int32_t size = 0;
  std::int32_t count = 0;
  std::vector<std::uint8_t> bytes;
};

// Checks type, size, count and data of a create or assign record and copies the data. Returns the
// error that refuses the record, or null. Throws std::bad_alloc.
const ErrorKind* ReadNewValue(const jk::NodeRecord& record, NodeValue* value);

}  // namespace jksd7
