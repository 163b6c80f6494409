// One node as the table keeps it, in 40 bytes: its id, type, value and counts inline, and its
// members (list items and children) in a block of their own that only a node with members has.
// Values of up to 8 bytes (numbers, short text) are kept inline; every longer one lives in one heap
// block. A named node keeps its value, and its name, in a block of their own (NamedValue): an
// unnamed node pays nothing for names.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/protocol.h"
#include "jksd7/id_index.h"
#include "jksd7/members_sequence.h"

namespace jksd7 {

// A value longer than 8 bytes, or of a type whose length varies: the length, then the bytes.
struct ValueBlock {
  std::int32_t length;  // arrays: the element count; text and bytes: the size as created
  std::int32_t reserved;
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};

struct NamedValue;

// 8-aligned in every process, so that a scalar's word is read and written whole (see StoreScalar).
union alignas(8) ValueStorage {
  std::uint64_t word;  // the bytes of numeric scalars (little-endian, `width` of them), and short values
  ValueBlock* block;   // longer arrays, text and bytes; null for no bytes at all
  NamedValue* named;   // Node::value of a named node (kNamedFlag): the value lives there
};

// A named node's value and name: the storage an unnamed node keeps in Node::value, then the name's
// `length` UTF-16 units (never 0: a node with an empty name is unnamed).
struct NamedValue {
  ValueStorage value;
  std::uint32_t length;
  std::uint32_t reserved;
  char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* Units() const { return reinterpret_cast<const char16_t*>(this + 1); }
};
static_assert(sizeof(NamedValue) == 16 && alignof(NamedValue) == 8);

// Node::flags.
inline constexpr std::uint8_t kLiveFlag = 1;     // the entry holds a live node
inline constexpr std::uint8_t kNamedFlag = 2;    // Node::value is a NamedValue
inline constexpr std::uint8_t kBooleanFlag = 4;  // a 2-byte signed integer that JSON knows as a boolean
inline constexpr std::uint8_t kObjectFlag = 8;   // a list that JSON knows as an object
inline constexpr std::uint8_t kMarkFlags = kBooleanFlag | kObjectFlag;

// Node::inlined of an array, text or bytes of at most 8 bytes, kept in ValueStorage::word:
// kInlineValue | its length (the element count of an array, the size of text or bytes).
inline constexpr std::uint8_t kInlineValue = 0x80;

// What only nodes with members, or nodes watched by many indexes, carry.
struct Members {
  MemberSeq items;                  // the items of an NT_LIST
  MemberSeq children;               // children, of any node
  std::unique_ptr<IdIndex> index;   // by id, made when a path looks up an id among many members
  std::vector<NodeIndex> watchers;  // indexed containers beyond Node::watcher (see below)
  std::uint64_t mark = 0;           // the last reachability search that went through this node
};

struct Node {
  std::uint32_t generation;  // 0 before the entry's first use
  std::int32_t id;
  std::uint8_t flags;    // kLiveFlag, kNamedFlag, the marks
  std::uint8_t type;     // node type code
  std::uint8_t width;    // numeric values: the element size, 1, 2, 4 or 8
  std::uint8_t inlined;  // arrays, text and bytes: kInlineValue | length, or 0 for a block
  // While live: references of callers, lists and parents, added under a shared or an exclusive lock
  // of the shard, dropped to 0 only under an exclusive one. Once dead: the next entry of the chain
  // the entry waits on (to be freed, or to be reused).
  std::atomic<std::uint32_t> refs;
  std::uint32_t holders;  // item and child places that hold this node
  // Containers whose id index may list this node: when its id changes, they are told. Every indexed
  // container that holds the node is among them; others may linger and are skipped (and dropped).
  NodeIndex watcher;
  ValueStorage value;
  Members* members;  // null until the node has a member or a second watcher
};
static_assert(sizeof(Node) <= 40, "a node's entry stays within 40 bytes");

inline bool IsLive(const Node& n) {
  return n.flags & kLiveFlag;
}
inline bool IsNamed(const Node& n) {
  return n.flags & kNamedFlag;
}
// Where the node's value is kept: in the entry, or beside its name.
inline ValueStorage& StorageOf(Node& n) {
  return IsNamed(n) ? n.value.named->value : n.value;
}
inline const ValueStorage& StorageOf(const Node& n) {
  return IsNamed(n) ? n.value.named->value : n.value;
}

inline const MemberSeq kNoMembers{};
inline const MemberSeq& Items(const Node& n) {
  return n.members ? n.members->items : kNoMembers;
}
inline const MemberSeq& Children(const Node& n) {
  return n.members ? n.members->children : kNoMembers;
}
inline std::size_t MemberCount(const Node& n) {
  return n.members ? n.members->items.size() + n.members->children.size() : 0;
}
// The member at a position below MemberCount: the items first, then the children. O(log n).
inline NodeIndex MemberAt(const Node& n, std::size_t position) {
  const MemberSeq& items = n.members->items;
  return position < items.size() ? items[position] : n.members->children[position - items.size()];
}
inline bool HasMembers(const Node& n) {
  return MemberCount(n) != 0;
}

// The container joins the node's watchers unless it is among them already. Throws std::bad_alloc.
void AddWatcher(Node& n, NodeIndex container);
// The container leaves the node's watchers, if it is among them. Never allocates.
void RemoveWatcher(Node& n, NodeIndex container);
// Calls fn(container) for each watcher.
template <typename Fn>
void ForEachWatcher(const Node& n, Fn fn) {
  if (n.watcher != kNoIndex) fn(n.watcher);
  if (n.members)
    for (NodeIndex w : n.members->watchers) fn(w);
}

}  // namespace jksd7
