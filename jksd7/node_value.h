// Node types and values: which type, size and count combinations exist, the checked copy of a
// value that OP_NODE_CREATE and OP_NODE_ASSIGN store, and how a node keeps it.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/jk_assert.h"
#include "base/protocol.h"
#include "jksd7/error_texts.h"
#include "jksd7/node.h"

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

// Types whose value has a length of its own: kept inline up to 8 bytes, in a block beyond.
constexpr bool HasLength(std::int32_t type) {
  return IsNumericArray(type) || type == jk::NT_BYTES || IsText(type);
}
inline bool InBlock(std::int32_t type, std::uint8_t inlined) {
  return HasLength(type) && !(inlined & kInlineValue);
}
// For types with a length: the element count of an array, the size of text or bytes.
inline std::int32_t LengthOf(const Node& n) {
  if (n.inlined & kInlineValue) return n.inlined & ~kInlineValue;
  const ValueBlock* block = StorageOf(n).block;
  return block ? block->length : 0;
}

// The value as OP_NODE_INFO reports it (the count of a list is its number of items, not this).
inline std::int32_t ValueSize(const Node& n) {
  if (IsNumeric(n.type)) return n.width;
  return HasLength(n.type) ? LengthOf(n) : 0;
}
inline std::int32_t ValueCount(const Node& n) {
  if (IsNumericArray(n.type)) return LengthOf(n);
  return IsNumericScalar(n.type) || HasLength(n.type) ? 1 : 0;
}
// The stored bytes of a value that is not a numeric scalar: as the creator gave them.
inline const std::uint8_t* ValueBytes(const Node& n) {
  const ValueStorage& s = StorageOf(n);
  if (HasLength(n.type) && (n.inlined & kInlineValue)) return reinterpret_cast<const std::uint8_t*>(&s.word);
  return InBlock(n.type, n.inlined) && s.block ? s.block->Data() : nullptr;
}

// A numeric scalar's value may be replaced under the shard's shared lock (an assignment of the
// same type and width changes nothing else): its word is read and written whole.
inline std::uint64_t LoadScalar(const Node& n) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(StorageOf(n).word))
      .load(std::memory_order_relaxed);
}
inline void StoreScalar(Node& n, std::uint64_t word) {
  std::atomic_ref<std::uint64_t>(StorageOf(n).word).store(word, std::memory_order_relaxed);
}

// The stored bytes of a numeric value: a scalar's copied whole into *copy, an array's its own.
inline const std::uint8_t* NumericBytes(const Node& n, std::uint64_t* copy) {
  if (!IsNumericScalar(n.type)) return ValueBytes(n);
  *copy = LoadScalar(n);
  return reinterpret_cast<const std::uint8_t*>(copy);
}
inline std::size_t ValueByteCount(const Node& n) {
  if (IsNumericScalar(n.type)) return n.width;
  if (!HasLength(n.type)) return 0;
  const auto length = static_cast<std::size_t>(LengthOf(n));
  if (IsNumericArray(n.type)) return length * n.width;
  return n.type == jk::NT_WSTRING ? 2 * length : length;
}

// The largest value a node keeps, in bytes: what one read's 32-bit capacity can take.
inline constexpr std::uint64_t kMaxValueBytes = 0x7FFFFFFF;

// A checked, copied value, ready to be put into a node; it owns its block until then.
class NodeValue {
 public:
  NodeValue() { storage_.block = nullptr; }
  ~NodeValue();
  NodeValue(const NodeValue&) = delete;
  NodeValue& operator=(const NodeValue&) = delete;

  // Gives the value to `n` and takes the value `n` had, whose block this then frees. The node keeps
  // its name and loses its marks: every put makes an unmarked node.
  void SwapInto(Node& n);
  // Whether the value is a numeric scalar of the type and width `n` has, and `n` is unmarked: then
  // only the word of `n` changes (StoreScalar), and it may, under the shared lock.
  bool ReplacesScalarOf(const Node& n) const {
    return IsNumericScalar(type_) && type_ == n.type && width_ == n.width && !(n.flags & kMarkFlags);
  }
  std::uint64_t ScalarWord() const { return storage_.word; }

  // Values that need no check and no block, for a value not yet set: a numeric scalar of a valid
  // type and width (its bytes in `word`, little-endian), or an empty node or a list of no items.
  void SetScalar(std::int32_t type, std::int32_t width, std::uint64_t word) {
    JK_ASSERT(type_ == jk::NT_EMPTY && IsNumericScalar(type) && IsValidWidth(BaseOf(type), width));
    type_ = static_cast<std::uint8_t>(type);
    width_ = static_cast<std::uint8_t>(width);
    storage_.word = word;
  }
  void SetNone(std::int32_t type) {
    JK_ASSERT(type_ == jk::NT_EMPTY && (type == jk::NT_EMPTY || type == jk::NT_LIST));
    type_ = static_cast<std::uint8_t>(type);
  }

 private:
  friend const ErrorKind* ReadNewValue(const jk::NodeRecord& record, NodeValue* value);
  std::uint8_t type_ = jk::NT_EMPTY;
  std::uint8_t width_ = 0;
  std::uint8_t inlined_ = 0;
  ValueStorage storage_;
};

// Checks type, size, count and data of a create or assign record and copies the data. Returns the
// error that refuses the record, or null. Throws std::bad_alloc.
const ErrorKind* ReadNewValue(const jk::NodeRecord& record, NodeValue* value);

// Frees the block of a dead node's value and its name (the node keeps its type and its flags, which
// the table resets under the shard's lock; its value is then gone).
void FreeValue(Node& n);

}  // namespace jksd7
