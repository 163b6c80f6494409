// OP_NODE_READ: a node's value converted to the type the caller asks for, into the caller's buffer.
//
// The record's `type` names the wanted type; `capacity` is the bytes available at `data`. Nothing is
// ever written beyond `capacity`, and a refused read writes nothing.
//   - NT_STRING, NT_WSTRING: the value's text form (text_form.h), cut to fit (text_sink.h). `size`
//     and `count` are not looked at.
//   - NT_INT, NT_UINT, NT_REAL, NT_TIME and their arrays: the node's elements converted one by one
//     (number.h), `size` bytes each (integers 1, 2, 4, 8; reals 4, 8; times are always 8 bytes and
//     their `size` is not looked at). A scalar type takes exactly one element; a scalar node reads as
//     one element; an empty node reads as one 0 (scalar types) or no element (arrays). Text is
//     parsed as one number (number_text.h), or, for the time types, also as a time text form.
//     `count` is not looked at: the node's own element count decides, and all of it must fit.
//   - NT_BYTES: the bytes of a byte buffer (an empty node gives none); they must fit.
//   - Lists are read item by item (OP_ITEM_GET); NT_EMPTY and NT_LIST are no read types.
#pragma once

#include <cstdint>

#include "base/protocol.h"
#include "jksd7/node_table.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {

// Needs the node's shard held; takes those of list items for a text read. Returns 1, 0 with the last
// error set, or kRetry. Throws std::bad_alloc.
// `n` is the node's entry.
std::int32_t ReadNode(const NodeTable& table, ShardLocks& locks, NodeIndex node, const Node& n,
                      const jk::NodeRecord& record);

}  // namespace jksd7
