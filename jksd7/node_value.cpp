#include "jksd7/node_value.h"

namespace jksd7 {

bool IsValidWidth(Base base, std::int32_t size) {
  switch (base) {
    case Base::kInt:
    case Base::kUInt:
      return size == 1 || size == 2 || size == 4 || size == 8;
    case Base::kReal:
      return size == 4 || size == 8;
    case Base::kTime:
      return size == 8;
  }
  return false;
}

const ErrorKind* ReadNewValue(const jk::NodeRecord& r, NodeValue* value) {
  const std::int32_t type = r.type;
  std::uint64_t bytes = 0;  // how many bytes of data the value takes
  if (type == jk::NT_EMPTY || type == jk::NT_LIST) {
    // No value to copy: an empty node, or a list that starts without items.
    if (r.size != 0) return &err::kBadSize;
    if (r.count != 0) return &err::kBadCount;
  } else if (IsNumeric(type)) {
    if (!IsValidWidth(BaseOf(type), r.size)) return &err::kBadSize;
    if (IsNumericScalar(type) ? r.count != 1 : r.count < 0) return &err::kBadCount;
    bytes = static_cast<std::uint64_t>(r.size) * static_cast<std::uint64_t>(r.count);
  } else if (type == jk::NT_BYTES || type == jk::NT_STRING || type == jk::NT_WSTRING) {
    // size counts bytes (NT_BYTES), bytes with the terminating zero (NT_STRING) or 16-bit characters
    // without a terminator (NT_WSTRING).
    if (r.size < 0) return &err::kBadSize;
    if (r.count != 1) return &err::kBadCount;
    bytes = static_cast<std::uint64_t>(r.size) * (type == jk::NT_WSTRING ? 2 : 1);
  } else {
    return &err::kUnknownType;
  }
  // A value is read back through a 32-bit capacity, so nothing larger is ever kept.
  if (bytes > kMaxValueBytes) return &err::kValueTooLarge;
  if (bytes != 0 && r.data == nullptr) return &err::kNullData;
  if (type == jk::NT_STRING && bytes != 0 && static_cast<const char*>(r.data)[bytes - 1] != 0) {
    return &err::kUnterminatedText;
  }
  value->type = type;
  value->size = r.size;
  value->count = r.count;
  const auto* data = static_cast<const std::uint8_t*>(r.data);
  value->bytes.assign(data, data + bytes);
  return nullptr;
}

}  // namespace jksd7
