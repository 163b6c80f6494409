// Names and marks of nodes. A name is UTF-16 text of any length a value may have, compared unit by
// unit; it belongs to the node, not to its containers, so one node has one name in every list and
// parent that holds it. An unnamed node keeps everything in its entry; a named one keeps its value
// beside the name in a NamedValue (node.h). Marks say how JSON sees a node: a 2-byte signed integer
// marked boolean is JSON's true (-1) or false (0), a list marked object is a JSON object. Every put
// of a value (NodeValue::SwapInto) clears them.
//
// Every function needs the node's shard locked: shared to read, exclusive to change.
#pragma once

#include <cstdint>
#include <string_view>

#include "jksd7/node.h"

namespace jksd7 {

inline constexpr std::uint8_t kBooleanMark = 1;
inline constexpr std::uint8_t kObjectMark = 2;

// The longest name, in units: what a wide text value may hold.
inline constexpr std::size_t kMaxNameUnits = 0x3FFFFFFF;

// The node's name; empty when it has none.
inline std::u16string_view NameOf(const Node& n) {
  if (!IsNamed(n)) return {};
  return {n.value.named->Units(), n.value.named->length};
}

// A 64-bit hash of a name's units, for the name indexes (id_index.h).
std::uint64_t NameHash(std::u16string_view name);

// The name a name block holds (NamedValue, node.h); empty for none.
inline std::u16string_view NameOfBlock(const NamedValue* block) {
  if (!block) return {};
  return {block->Units(), block->length};
}
// What the name indexes keep of the node's name: its hash and its block.
inline IndexedName IndexedNameOf(const Node& n) {
  return {NameHash(NameOf(n)), IsNamed(n) ? n.value.named : nullptr};
}

// Names the node (an empty name unnames it). For a node that no container holds, since containers'
// name indexes are not told. Throws std::bad_alloc, also for a name past kMaxNameUnits, leaving the
// node as it was.
void SetNewNodeName(Node& n, std::u16string_view name);

inline bool IsBooleanMarked(const Node& n) {
  return n.flags & kBooleanFlag;
}
inline bool IsObjectMarked(const Node& n) {
  return n.flags & kObjectFlag;
}
// The marks a node of this type and width may carry: kBooleanMark on a 2-byte signed integer,
// kObjectMark on a list.
inline std::uint8_t MarksAllowed(const Node& n) {
  if (n.type == jk::NT_INT && n.width == 2) return kBooleanMark;
  if (n.type == jk::NT_LIST) return kObjectMark;
  return 0;
}
// The node's marks, as kBooleanMark | kObjectMark.
inline std::uint8_t MarksOf(const Node& n) {
  return static_cast<std::uint8_t>((IsBooleanMarked(n) ? kBooleanMark : 0) |
                                   (IsObjectMarked(n) ? kObjectMark : 0));
}
// The node's marks become `marks`, less those its type cannot carry (MarksAllowed), which are
// ignored.
void SetMarks(Node& n, std::uint8_t marks);

}  // namespace jksd7
