// The members of a node: its list items (when its value is a list), then its children.
//   OP_ITEM_INSERT puts a node among the items of a list, OP_CHILD_INSERT among the children of any
//   node: at `index` (POS_INDEX, 0-based; at or past the end appends) or at the end (POS_APPEND).
//   The container takes its own reference. An insert that would make a node its own descendant is
//   refused (ELOOP); the same node may be a member of many containers, or twice of one.
//   OP_ITEM_GET gives the list item at `index` (POS_INDEX) or the last one (POS_LAST), with a
//   reference for the caller; only lists have items.
//   OP_ITEM_REMOVE removes the member at `index` (POS_INDEX) or the last member (POS_LAST), counting
//   items first, then children, and drops the container's reference.
//   Positions past the last item (get) or member (remove), and negative indexes, are range errors.
//   OP_ITEMS_GET and OP_ITEMS_APPEND do the same for runs of items (protocol.h, ItemsRecord), under
//   one taking of the locks; OP_ITEMS_REPLACE puts a run in place of a node's value, as one change.
#pragma once

#include <cstdint>

namespace jksd7 {

std::int32_t ItemInsert(void* record);
std::int32_t ChildInsert(void* record);
std::int32_t ItemGet(void* record);
std::int32_t ItemRemove(void* record);
std::int32_t ItemsGet(void* record);
std::int32_t ItemsAppend(void* record);
std::int32_t ItemsReplace(void* record);

}  // namespace jksd7
