/*
 * Reduces a stored node to the kind and value that TypedFormOf tests when it decides whether an
 * object's members spell a typed object.
 */
#include "jksd7/json_typed.h"

namespace jksd7 {

// Id, children and name are not looked at, so the caller checks those; *text is written only for
// wide text and otherwise keeps its old contents.
bool PlainScalarOf(const Node& n, JsonScalar* s, std::u16string* text) {
  *s = JsonScalar{};
  if (n.type == jk::NT_EMPTY) return true;  // null
  if (n.type == jk::NT_WSTRING) {
    const std::size_t count = ValueByteCount(n) / 2;
    text->resize(count);
    if (count) std::memcpy(text->data(), ValueBytes(n), 2 * count);  // the bytes need not be aligned
    s->kind = JsonScalar::kString;
    return true;
  }
  if (!IsNumericScalar(n.type)) return false;
  const std::uint64_t word = LoadScalar(n);
  if (!IsPlainScalar(n.type, n.width, MarksOf(n), word)) return false;
  if (IsBooleanMarked(n)) {
    s->kind = JsonScalar::kBool;
    s->flag = (word & 0xFFFF) != 0;
  } else if (n.type == jk::NT_INT) {
    s->kind = JsonScalar::kInt;
    // Narrowing a 4-byte value first restores its sign: low bits 0xFFFFFFFF give -1, not
    // 4294967295.
    s->i = n.width == 4 ? static_cast<std::int32_t>(word) : static_cast<std::int64_t>(word);
  } else if (n.type == jk::NT_UINT) {
    s->kind = JsonScalar::kUint;
    s->u = word;
  } else {
    s->kind = JsonScalar::kReal;
    std::memcpy(&s->d, &word, sizeof s->d);
  }
  return true;
}

}  // namespace jksd7
