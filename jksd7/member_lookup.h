// The members of a node found by position and by id, and the node's id index (id_index.h) kept right
// through every change: members entering and leaving anywhere, and a member's id changing while it
// belongs to several containers. A node's index is made the first time a path looks for an id
// among at least kIndexThreshold members, and kept from then on; fewer members are simply read.
//
// Every function needs the shard of the container locked, and the shards of the members whose ids
// it reads (see each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jksd7/node_table.h"
#include "jksd7/shard_locks.h"

namespace jksd7 {

inline constexpr std::size_t kIndexThreshold = 16;

enum class Pick { kFound, kNone, kRetry };

// Which members a pick counts: all, those with an id, or those with a name (the empty name: the
// unnamed ones).
struct MemberKey {
  enum class Kind { kAny, kId, kName };
  Kind kind = Kind::kAny;
  std::int32_t id = 0;
  std::u16string_view name;
};

// The k-th (0-based) of the container's members that the key selects, in member order. To read
// members' ids or names (and to make the index) it takes their shards: kRetry when it cannot.
// Throws std::bad_alloc.
Pick PickMember(NodeTable& table, ShardLocks& locks, NodeIndex container, const MemberKey& key,
                std::uint32_t k, NodeIndex* out);

// The shards of all the node's members.
ShardMask MemberShards(const NodeTable& table, const Node& n);

// Before a member enters the container's items (or, with `inChildren`, its children): the cell it
// takes in the container's index, to go into the sequence with it (0 without an index). Never
// throws: an index that cannot take one more is dropped.
std::uint32_t CellFor(Node& container, NodeIndex member, bool inChildren);
// The member did not enter after all.
void ForgetCell(Node& container, std::uint32_t cell);
// The member with that cell has entered the container; its shard is held. Never throws: an index
// that cannot take it is dropped.
void NoteInserted(NodeTable& table, NodeIndex container, std::uint32_t cell, NodeIndex member);
// The member with that cell (MemberSeq::CellAt) is about to leave the container. Never throws.
void NoteErased(Node& container, std::uint32_t cell);

// The shards of the containers that an id change of the node tells (its watchers).
ShardMask WatcherShards(const NodeTable& table, const Node& n);
// With the node's and its watchers' shards held, before the id changes: every index that lists the
// node moves it from `from` to `to`. Never throws.
void NoteIdChange(NodeTable& table, NodeIndex node, std::int32_t from, std::int32_t to);

// With the node's and its watchers' shards held (WatcherShards), once its name has changed from one
// of hash `from` (NameHash) to the one `renamed` has now: every index that lists the node moves it,
// and keeps its new name block. Never throws.
void NoteNameChange(NodeTable& table, NodeIndex node, std::uint64_t from, const Node& renamed);

// The container's index goes; a path that needs it makes it again.
void DropIndex(Node& container);

}  // namespace jksd7
