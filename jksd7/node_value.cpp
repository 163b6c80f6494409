#include "jksd7/node_value.h"

#include <cstring>
#include <new>
#include <utility>

namespace jksd7 {
namespace {

ValueBlock* NewBlock(std::int32_t length, const void* data, std::size_t bytes) {
  void* memory = ::operator new(sizeof(ValueBlock) + bytes);
  auto* block = static_cast<ValueBlock*>(memory);
  block->length = length;
  block->reserved = 0;
  std::memcpy(block->Data(), data, bytes);
  return block;
}

void FreeStorage(std::int32_t type, std::uint8_t inlined, ValueStorage& storage) {
  if (InBlock(type, inlined) && storage.block) ::operator delete(storage.block);
  storage.block = nullptr;
}

}  // namespace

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

NodeValue::~NodeValue() {
  FreeStorage(type_, inlined_, storage_);
}

void NodeValue::SwapInto(Node& n) {
  std::swap(n.type, type_);
  std::swap(n.width, width_);
  std::swap(n.inlined, inlined_);
  std::swap(StorageOf(n), storage_);
  n.flags &= static_cast<std::uint8_t>(~kMarkFlags);
}

void FreeValue(Node& n) {
  FreeStorage(n.type, n.inlined, StorageOf(n));
  n.inlined = 0;
  // The flags stay: a dead node's are written only under its shard's lock (NodeTable::FreeDead),
  // since Check reads them there for any handle.
  if (IsNamed(n)) {
    ::operator delete(n.value.named);
    n.value.block = nullptr;
  }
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
  FreeStorage(value->type_, value->inlined_, value->storage_);
  value->type_ = static_cast<std::uint8_t>(type);
  value->width_ = IsNumeric(type) ? static_cast<std::uint8_t>(r.size) : 0;
  value->inlined_ = 0;
  const std::int32_t length = IsNumericArray(type) ? r.count : r.size;  // for types with a length
  if (IsNumericScalar(type) || (HasLength(type) && bytes != 0 && bytes <= sizeof value->storage_.word)) {
    value->storage_.word = 0;
    std::memcpy(&value->storage_.word, r.data, static_cast<std::size_t>(bytes));
    if (HasLength(type)) value->inlined_ = static_cast<std::uint8_t>(kInlineValue | length);
  } else if (bytes != 0) {
    value->storage_.block = NewBlock(length, r.data, static_cast<std::size_t>(bytes));
  }
  return nullptr;
}

}  // namespace jksd7
