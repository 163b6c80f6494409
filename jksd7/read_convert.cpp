#include "jksd7/read_convert.h"

#include <cstring>
#include <string>

#include "jksd7/last_error.h"
#include "jksd7/node_value.h"
#include "jksd7/number.h"
#include "jksd7/number_text.h"
#include "jksd7/text_form.h"

namespace jksd7 {
namespace {

// The text of a text node, as narrow ASCII for parsing: 16-bit characters beyond ASCII cannot be
// part of a number and become a byte that is none either.
std::string TextForParsing(const Node& n) {
  std::string s;
  const std::uint8_t* bytes = ValueBytes(n);
  const std::size_t size = ValueByteCount(n);
  if (n.type == jk::NT_STRING) {
    for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) s.push_back(static_cast<char>(bytes[i]));
  } else {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      const unsigned c = bytes[i] | (bytes[i + 1] << 8);
      s.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
    }
  }
  return s;
}

std::int32_t ReadText(const NodeTable& table, ShardLocks& locks, NodeIndex node, const jk::NodeRecord& r) {
  const bool wide = r.type == jk::NT_WSTRING;
  const std::size_t capacity = static_cast<std::size_t>(r.capacity) / (wide ? 2 : 1);
  TextSink sink(wide, r.data, capacity);
  if (!AppendTextForm(table, locks, node, sink)) return kRetry;  // the next run writes it all again
  return sink.Finish() ? 1 : Fail(err::kNoRoom);
}

std::int32_t ReadBytes(const Node& n, const jk::NodeRecord& r) {
  if (n.type != jk::NT_BYTES && n.type != jk::NT_EMPTY) return Fail(err::kCannotConvert);
  const std::size_t size = ValueByteCount(n);
  if (size > static_cast<std::size_t>(r.capacity)) return Fail(err::kNoRoom);
  if (size != 0) std::memcpy(r.data, ValueBytes(n), size);
  return 1;
}

std::int32_t ReadNumbers(const Node& n, const jk::NodeRecord& r) {
  const Base base = BaseOf(r.type);
  const bool scalar = IsNumericScalar(r.type);
  const std::int32_t width = base == Base::kTime ? 8 : r.size;
  if (!IsValidWidth(base, width)) return Fail(err::kBadSize);

  // The source: elements stored in the node, or one number made from an empty or a text node.
  Number single;
  std::size_t count = 0;
  bool stored = false;
  if (IsNumeric(n.type)) {
    stored = true;
    count = static_cast<std::size_t>(ValueCount(n));
  } else if (n.type == jk::NT_EMPTY) {
    count = scalar ? 1 : 0;
    single = Number::Int(0);
  } else if (IsText(n.type)) {
    const std::string text = TextForParsing(n);
    jk::PackedTime t;
    if (base == Base::kTime && ParseTimeText(text, &t)) {
      single = Number::Time(t);
    } else if (const ErrorKind* e = ParseNumber(text, &single)) {
      return Fail(*e);
    }
    count = 1;
  } else {
    return Fail(err::kCannotConvert);
  }
  if (scalar && count != 1) return Fail(err::kNotOneElement);
  if (count * static_cast<std::size_t>(width) > static_cast<std::size_t>(r.capacity))
    return Fail(err::kNoRoom);

  // Elements stored as asked for are copied as they are: nothing to convert, nothing to refuse.
  std::uint64_t scalarCopy;
  const std::uint8_t* elements = stored ? NumericBytes(n, &scalarCopy) : nullptr;
  if (stored && BaseOf(n.type) == base && n.width == width) {
    if (count != 0) std::memcpy(r.data, elements, count * static_cast<std::size_t>(width));
    return 1;
  }
  auto element = [&](std::size_t i) {
    return stored ? LoadElement(BaseOf(n.type), n.width, elements + i * n.width) : single;
  };
  // Every element is checked before the first is written, so a refused read leaves the buffer alone.
  for (std::size_t i = 0; i < count; ++i) {
    if (const ErrorKind* e = StoreElement(element(i), base, width, nullptr)) return Fail(*e);
  }
  auto* out = static_cast<std::uint8_t*>(r.data);
  for (std::size_t i = 0; i < count; ++i) StoreElement(element(i), base, width, out + i * width);
  return 1;
}

}  // namespace

std::int32_t ReadNode(const NodeTable& table, ShardLocks& locks, NodeIndex node, const Node& n,
                      const jk::NodeRecord& r) {
  if (r.capacity < 0) return Fail(err::kBadCapacity);
  if (r.capacity > 0 && r.data == nullptr) return Fail(err::kNullBuffer);
  if (IsText(r.type)) return ReadText(table, locks, node, r);
  if (r.type == jk::NT_BYTES) return ReadBytes(n, r);
  if (IsNumeric(r.type)) return ReadNumbers(n, r);
  if (r.type == jk::NT_EMPTY || r.type == jk::NT_LIST) return Fail(err::kCannotConvert);
  return Fail(err::kUnknownType);
}

}  // namespace jksd7
