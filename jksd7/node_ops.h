// The operations on one node: create, assign, info, read, set id, add and drop references.
//   OP_NODE_CREATE: a new node from the record's id, type, size, count and data (copied); its handle,
//   with one reference for the caller, in `handle`.
//   OP_NODE_ASSIGN: the node's id, type and value replaced in place, checked as for a create; its
//   handle stays valid and its children stay; the items of a list value it had are released.
//   OP_NODE_INFO: writes id, type, size, count (the number of items for a list) and the number of
//   children, offsets 8 to 27 of the record and nothing else.
//   OP_NODE_ADDREF, OP_NODE_RELEASE: the handle is the record argument itself. A release is refused
//   when only containers hold the node: their references are not the callers' to drop.
//   OP_NODES_RELEASE: OP_NODE_RELEASE for a run of handles (protocol.h, ItemsRecord).
#pragma once

#include <cstdint>

#include "base/protocol.h"
#include "jksd7/node.h"

namespace jksd7 {

// What OP_NODE_INFO and OP_ITEMS_GET tell of a node; with its shard locked.
jk::ItemFacts FactsOf(const Node& n);

std::int32_t NodeCreate(void* record);
std::int32_t NodeAssign(void* record);
std::int32_t NodeInfo(void* record);
std::int32_t NodeRead(void* record);
std::int32_t NodeSetId(void* record);
std::int32_t NodeAddRef(void* handle);
std::int32_t NodeRelease(void* handle);
std::int32_t NodesRelease(void* record);

}  // namespace jksd7
