// The typed client of the core library: one function for each operation the control uses, with
// typed arguments and results. It is the one place above the gate that fills call records; nothing
// else calls CallCore. Every function calls the library exactly once (none when it says so), and a
// failure leaves the library's last error for LastError to read. Node handles passed in are
// borrowed; handles handed out with a reference come as a NodeRef (see protocol.h for who owns what).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/node_ref.h"
#include "base/protocol.h"

namespace jk::core {

// What OP_NODE_INFO tells of a node.
struct NodeInfo {
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::int32_t size = 0;
  std::int32_t count = 0;  // items of a list, elements of an array
  std::int32_t children = 0;
};

// The type, element size and element count of a value given to or asked of the library.
struct ValueShape {
  std::int32_t type;
  std::int32_t size;
  std::int32_t count;
};

// A member position: an index, or a mode (POS_LAST, POS_APPEND) that needs none.
struct Position {
  std::int32_t mode;
  std::int32_t index;
};
inline constexpr Position AtIndex(std::int32_t index) {
  return {POS_INDEX, index};
}
// The position a member argument names: 0 or more an index, a negative one negativeMode.
inline constexpr Position FromArgument(std::int32_t ix, std::int32_t negativeMode) {
  return ix >= 0 ? Position{POS_INDEX, ix} : Position{negativeMode, 0};
}

// A token slot: its token and its memory (at least kSlotMemorySize bytes).
struct Slot {
  std::int32_t token;
  void* memory;
};

// OP_NODE_CREATE: a new node with one reference for the caller; empty when refused.
NodeRef Create(std::int32_t id, const ValueShape& shape, const void* data);
// OP_NODE_ASSIGN: replaces id, type and value of node in place.
bool Assign(NodeHandle node, std::int32_t id, const ValueShape& shape, const void* data);
// OP_NODE_INFO; nullopt when refused.
std::optional<NodeInfo> Info(NodeHandle node);
// OP_NODE_READ: the value converted to shape into capacity bytes at data.
bool Read(NodeHandle node, const ValueShape& shape, void* data, std::int32_t capacity);
// OP_NODE_SET_ID.
bool SetId(NodeHandle node, std::int32_t id);
// OP_PATH_RESOLVE from node: the node the path names, with a reference; empty when refused.
NodeRef ResolvePath(NodeHandle from, const char* path);
// OP_PATH_EPOCH: the library's reshape epoch (protocol.h); nullopt when refused, as by a library
// that does not know the operation.
std::optional<std::uint64_t> PathEpoch();
// OP_ITEM_GET: item index of a list, with a reference; empty when refused.
NodeRef GetItem(NodeHandle list, std::int32_t index);
// OP_ITEM_INSERT and OP_CHILD_INSERT: the container takes a reference of its own on item.
bool InsertItem(NodeHandle list, Position at, NodeHandle item);
bool InsertChild(NodeHandle node, Position at, NodeHandle item);
// OP_ITEM_REMOVE: the member at the position (items first, then children).
bool RemoveMember(NodeHandle node, Position at);
// OP_ITEMS_GET: the handles of the list's items from first on, at most capacity of them, into out,
// and what each is into facts unless that is null; each handle comes with a reference the caller
// owns (NodeRun holds them). How many; nullopt when refused.
std::optional<std::int32_t> GetItems(NodeHandle list, std::int32_t first, NodeHandle* out, ItemFacts* facts,
                                     std::int32_t capacity);
// OP_ITEMS_APPEND: every one of the count nodes after the list's last item, or none; the list takes
// references of its own.
bool AppendItems(NodeHandle list, const NodeHandle* items, std::int32_t count);
// OP_ITEMS_REPLACE: node becomes a list with the id and exactly the count nodes as its items, in one
// step that no other thread sees in part (its children stay, its old items are released); the node
// takes references of its own.
bool ReplaceItems(NodeHandle node, std::int32_t id, const NodeHandle* items, std::int32_t count);
// OP_NODES_RELEASE: gives one reference back on each handle; how many were given back.
std::int32_t ReleaseNodes(const NodeHandle* handles, std::int32_t count);
// OP_NODE_ADDREF: one more reference on a borrowed handle; empty when refused.
NodeRef AddRef(NodeHandle borrowed);

// OP_NODE_TO_JSON: the JSON text of node (indent 0: one line, no white space; n > 0: n spaces a
// level), UTF-16, in the library's per-thread buffer: text borrows it until the calling thread's
// next NodeToJson. False when refused (the library's last error says why).
bool NodeToJson(NodeHandle node, std::int32_t indent, std::u16string_view& text);
// OP_NODE_FROM_JSON: a new tree read from UTF-16 text, with one reference; empty when refused.
NodeRef NodeFromJson(std::u16string_view text);

// OP_NODE_SET_NAME: the node's name (empty: none) and its marks (JK_MARK_BOOLEAN, JK_MARK_OBJECT).
bool SetName(NodeHandle node, std::u16string_view name, std::int32_t marks = 0);
// What OP_NODE_GET_NAME tells: the name's full length in units, and the node's marks.
struct NameFacts {
  std::int32_t length = 0;
  std::int32_t marks = 0;
};
// OP_NODE_GET_NAME: the name, cut to capacity - 1 units and followed by a zero unit, into the
// buffer (nothing when capacity is 0); nullopt when refused.
std::optional<NameFacts> GetName(NodeHandle node, char16_t* buffer, std::int32_t capacity);
// OP_MEMBER_BY_NAME: the index-th (0-based) member of node with the name, with a reference; empty
// when refused (no such member: 3).
NodeRef MemberByName(NodeHandle node, std::u16string_view name, std::int32_t index);
// OP_MEMBER_FACTS_BY_NAME: the same member, told by its facts and marks; `member` is held only when
// the facts do not say all of it (a list, a node with children, text, an array, a time).
struct MemberFacts {
  NodeRef member;
  ItemFacts facts{};
  std::int32_t marks = 0;
};
std::optional<MemberFacts> MemberFactsByName(NodeHandle node, std::u16string_view name, std::int32_t index);

// OP_SLOT_ALLOC under the owner tag (0: none); nullopt when refused.
std::optional<Slot> AllocSlot(std::int32_t owner);
// OP_SLOT_OPEN: claims the slot of token for the calling thread; nullopt when refused.
std::optional<Slot> OpenSlot(std::int32_t token);
// OP_SLOT_CLOSE.
bool CloseSlot(std::int32_t token);
// OP_SLOT_END_OWNER: ends every unclaimed slot of the owner tag.
bool EndSlotOwner(std::int32_t owner);

// OP_LAST_ERROR: the calling thread's last error; its text (cut to capacity bytes with the
// terminator) goes to text, as recorded, or without the library's name as flags ask
// (JK_ERROR_UNPREFIXED, JK_ERROR_UNPREFIXED_SUBJECT). Returns the code.
std::int32_t LastError(char* text, std::int32_t capacity, std::int32_t flags = 0);

}  // namespace jk::core
