// The call protocol between the control and the core library jksd7.dll: opcodes, node type codes,
// position modes and the call records, byte for byte. Both modules compile against this header, so
// the layout is checked here once, with a static_assert on every offset and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/version.h"

namespace jk {

// A node handle is an opaque 64-bit value on both bitnesses; 0 means "no node".
using NodeHandle = std::uint64_t;

// The library's exports jk_call and jk_live_count use the C calling convention (__cdecl: the caller
// pops the arguments; undecorated export names). 32-bit Windows has several conventions, 64-bit one.
#ifdef _WIN32
#define JK_CDECL __cdecl
#else
#define JK_CDECL
#endif

// Signatures of the library's single entry point and of its live counts (for tests).
using JkCallFn = std::int32_t(JK_CDECL*)(std::uint32_t flags, std::uint32_t opcode, void* record);
using JkLiveCountFn = std::int32_t(JK_CDECL*)(std::int32_t what);

inline constexpr const char kCoreLibraryName[] = "jksd7.dll";
inline constexpr const char kEntryName[] = "jk_call";
inline constexpr const char kModuleInfoName[] = "jkmoduleinfo";
inline constexpr const char kLiveCountName[] = "jk_live_count";

// Versions: major, minor, release, build from the most significant byte down.
inline constexpr std::int32_t kMinimumLibraryVersion = 0x07000000;  // 7.0.0.0
inline constexpr std::int32_t kClientVersion = 0x07020A01;          // 7.2.10.1, announced by the control
inline constexpr std::int32_t kLibraryVersion = kVersionWord;       // of our jksd7.dll (base/version.h)

// Who owns what. The library counts references per node and frees a node when its count reaches
// 0; a list holds one reference per item and a parent one per child. Handles passed in are only
// borrowed for the call unless said otherwise below. The typed client (core_client.h) hands every
// handle that comes with a reference to the caller as a NodeRef.
enum Opcode : std::uint32_t {
  OP_CLIENT_VERSION = 0x1000000F,  // VersionRecord; owns nothing
  OP_LAST_ERROR_W = 0x10010000,    // ErrorRecord: the caller's buffer, written, stays the caller's
  OP_LAST_ERROR = 0x10010001,      // the same, narrow text
  OP_SLOT_ALLOC = 0x10020005,      // SlotRecord: the slot's memory is the library's until it is closed
  OP_SLOT_OPEN = 0x10020006,       // SlotRecord: the memory is lent to the claiming thread until its close
  OP_SLOT_CLOSE = 0x10020007,      // int32 token: frees the memory; a handle written there was borrowed
  OP_SLOT_END_OWNER = 0x10020008,  // int32 owner tag: ends the owner's unclaimed slots
  OP_NODE_ADDREF = 0x10040000,     // the handle itself: the caller gets one more reference
  OP_NODE_RELEASE = 0x10040001,    // the handle itself: the caller gives one reference back
  OP_NODE_CREATE = 0x10040003,     // NodeRecord: the new handle comes with one reference for the caller
  OP_NODE_ASSIGN = 0x10040006,     // NodeRecord: the old items of a list value are released by the library
  OP_NODE_INFO = 0x10040007,       // NodeRecord: borrows the handle
  OP_NODE_READ = 0x10040008,       // NodeRecord: borrows the handle; data is the caller's buffer
  OP_ITEM_GET = 0x10040009,        // PositionRecord: item comes with one reference for the caller
  OP_ITEM_INSERT = 0x1004000C,     // PositionRecord: the list takes a reference of its own on item
  OP_ITEM_REMOVE = 0x1004000D,     // PositionRecord: the container gives its reference on the member back
  OP_CHILD_INSERT = 0x10040011,    // PositionRecord: the parent takes a reference of its own on item
  OP_PATH_RESOLVE = 0x10040019,    // PathRecord: target comes with one reference, the start node too
  OP_PATH_EPOCH = 0x1004001A,      // uint64 the library writes (see below); owns nothing
  OP_NODE_SET_ID = 0x1004001D,     // IdRecord: borrows the handle
  // Runs of items, for lists converted whole: one call for many items.
  OP_ITEMS_GET = 0x10040020,      // ItemsRecord: every handle written comes with one reference for the caller
  OP_ITEMS_APPEND = 0x10040021,   // ItemsRecord: the list takes a reference of its own on each node
  OP_NODES_RELEASE = 0x10040022,  // ItemsRecord: the caller gives one reference back on each handle
  OP_ITEMS_REPLACE =
      0x10040023,  // ItemsRecord: the node takes a reference of its own on each; old items released
  // A whole tree as JSON text and back, so that the text never crosses node by node.
  OP_NODE_TO_JSON = 0x10040030,    // JsonRecord: borrows the handle; the text is the library's (below)
  OP_NODE_FROM_JSON = 0x10040031,  // JsonRecord: borrows the text; the new handle comes with one reference
  // Names and marks of nodes, and members found by name.
  OP_NODE_SET_NAME = 0x10040038,         // NameRecord: borrows the handle and the name
  OP_NODE_GET_NAME = 0x10040039,         // NameRecord: borrows the handle; name is the caller's buffer
  OP_MEMBER_BY_NAME = 0x1004003A,        // NameFindRecord: member comes with one reference for the caller
  OP_MEMBER_FACTS_BY_NAME = 0x1004003B,  // MemberFactsRecord: member, when written, comes with a reference
};

enum NodeType : std::int32_t {
  NT_EMPTY = 0,
  NT_INT = 1,
  NT_UINT = 2,
  NT_REAL = 3,
  NT_TIME = 4,
  NT_INT_ARRAY = 65,
  NT_UINT_ARRAY = 66,
  NT_REAL_ARRAY = 67,
  NT_TIME_ARRAY = 68,
  NT_LIST = 128,
  NT_BYTES = 129,
  NT_STRING = 130,
  NT_WSTRING = 131,
};

// Array codes are the scalar codes plus this offset.
inline constexpr std::int32_t kArrayTypeOffset = 64;

enum PositionMode : std::int32_t {
  POS_INDEX = 2,
  POS_LAST = 0x200,
  POS_APPEND = 0x300,
};

// Error numbers: errno values, fixed here because the platforms' errno.h disagree on some of them.
enum ErrorCode : std::int32_t {
  JK_ESRCH = 3,    // a path that names no node
  JK_ENOMEM = 12,  // out of memory or past a limit
  JK_EFAULT = 14,  // storage that cannot be reached (control side)
  JK_EINVAL = 22,  // a bad argument, handle, type, size or path syntax
  JK_ERANGE = 34,  // an index or a value out of range
  JK_ELOOP = 40,   // an insert that would make a cycle
};
inline constexpr std::int32_t kCannotLoadCode = 2;  // the gate's own code: jksd7.dll not usable

// OP_NODE_ADDREF and OP_NODE_RELEASE take a node handle in place of a record. Where a pointer holds
// 64 bits the handle itself is the argument; a 32-bit pointer cannot carry a 64-bit handle, so there
// the argument points to the handle, which the library only reads. Both sides make and read the
// argument through these two, so no handle is ever cut to the pointer's width.
inline constexpr bool kHandleInPlaceOfRecord = sizeof(void*) >= sizeof(NodeHandle);

// The argument for `handle`, which must outlive the call.
inline void* HandleArgument(const NodeHandle& handle) {
  if constexpr (kHandleInPlaceOfRecord) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
  } else {
    return const_cast<NodeHandle*>(&handle);
  }
}

// The handle that `argument` carries; a null pointer to a handle carries the null handle.
inline NodeHandle HandleFromArgument(const void* argument) {
  if constexpr (kHandleInPlaceOfRecord) {
    return static_cast<NodeHandle>(reinterpret_cast<std::uintptr_t>(argument));
  } else {
    return argument ? *static_cast<const NodeHandle*>(argument) : 0;
  }
}

// The call records are the structs below in the platform's natural C layout, which both modules of a
// bitness share: on 64-bit Windows 8-byte handles and 8-byte pointers (the offsets and sizes of the
// protocol's tables); on 32-bit Windows the same 8-byte handles, 8-byte aligned, and 4-byte pointers,
// so a pointer field is 4 bytes wide and what follows it moves up. Both layouts are stated at the end.

// OP_NODE_CREATE, OP_NODE_ASSIGN, OP_NODE_READ, OP_NODE_INFO. INFO writes offsets 8..27 only and
// callers may hand it a 32-byte block.
struct NodeRecord {
  NodeHandle handle;
  std::int32_t id;
  std::int32_t type;
  std::int32_t size;
  std::int32_t count;
  union {
    void* data;
    std::int32_t children;  // OP_NODE_INFO: number of child nodes
  };
  std::int32_t capacity;  // OP_NODE_READ: bytes available at data
  std::int32_t reserved;
};
inline constexpr std::size_t kNodeInfoBlockSize = 32;

// OP_ITEM_GET, OP_ITEM_INSERT, OP_ITEM_REMOVE, OP_CHILD_INSERT.
struct PositionRecord {
  NodeHandle handle;
  std::int32_t mode;
  std::int32_t zero;  // always 0
  std::int32_t index;
  std::int32_t unused;
  NodeHandle item;
};

// OP_ITEMS_GET, OP_ITEMS_APPEND, OP_NODES_RELEASE: `count` handles at `items`.
//   OP_ITEMS_GET writes the handles of the list's items from index `first` on, as many as fit and the
//   list has (0 when `first` is its item count); refused for a negative `first` or one past the end.
//   When `facts` is not null it also writes, for each item written, what OP_NODE_INFO tells of it
//   and its stored value when that takes at most 8 bytes.
//   OP_ITEMS_APPEND puts the nodes after the list's last item, in order, as OP_ITEM_INSERT would one
//   by one: all of them or, when any would be refused, none.
//   OP_NODES_RELEASE gives the references back in order, as OP_NODE_RELEASE would, each one that can
//   be; when any is refused, the call fails with the first refusal's error.
//   OP_ITEMS_REPLACE makes the node `list` (of any type) a list whose id is `first` and whose items
//   are exactly the `count` nodes, in order: what OP_NODE_ASSIGN of an empty list and then
//   OP_ITEMS_APPEND would do, in one step, so that no other thread sees the list in part. The node's
//   children stay; its old items (if it was a list) are released. All of it or, when any node would
//   be refused as OP_ITEMS_APPEND would refuse it, nothing.
//   `done` is written by a call that succeeds, and by OP_NODES_RELEASE always: the handles got,
//   appended, put in or given back. A refused get, append or replace writes nothing. `list` is unused
//   by OP_NODES_RELEASE, `first` by OP_ITEMS_APPEND and OP_NODES_RELEASE, `facts` by all but
//   OP_ITEMS_GET.
struct ItemFacts {
  std::int32_t id;
  std::int32_t type;
  std::int32_t size;   // as OP_NODE_INFO: the width, or the length of text, bytes or an array
  std::int32_t count;  // as OP_NODE_INFO: items of a list, elements of an array
  std::int32_t children;
  // Bytes of `value` that hold the stored value, as OP_NODE_CREATE took it (a number in its own
  // width); -1 when the value takes more than 8 bytes or the node has none (lists, empty nodes).
  std::int32_t valueBytes;
  std::uint8_t value[8];
};

struct ItemsRecord {
  NodeHandle list;
  std::int32_t first;
  std::int32_t count;
  NodeHandle* items;
  ItemFacts* facts;
  std::int32_t done;
  std::int32_t unused;
};

// OP_NODE_TO_JSON and OP_NODE_FROM_JSON: a tree and its JSON text (UTF-16, `length` 16-bit units,
// no terminator needed).
//   OP_NODE_TO_JSON writes the text of the tree at `handle`: `indent` 0 one line with no white space,
//   n > 0 each member on a line of its own, n spaces a level (refused below 0). `text` and `length`
//   then point into the calling thread's JSON buffer, which the library owns: the text stays valid
//   until the same thread's next OP_NODE_TO_JSON, and is followed by a zero unit.
//   OP_NODE_FROM_JSON reads `length` units at `text` into a new tree and writes its handle, with one
//   reference for the caller; `indent` is not looked at. A refused read makes no node.
//   Texts of more than 0x3FFFFFFF units (the largest BSTR) are refused with ENOMEM both ways.
struct JsonRecord {
  NodeHandle handle;
  std::int32_t indent;
  std::int32_t length;
  const char16_t* text;
};
inline constexpr std::int32_t kMaxJsonUnits = 0x3FFFFFFF;

// OP_LAST_ERROR (narrow text) and OP_LAST_ERROR_W (16-bit text). Every text the library records
// begins with its name, "jksd7: "; a text about a JSON text then names that subject ("JSON: ...").
// flags asks for the text without the name; 0 gives it as recorded.
struct ErrorRecord {
  std::int32_t code;
  std::int32_t flags;  // in: JK_ERROR_UNPREFIXED or JK_ERROR_UNPREFIXED_SUBJECT, else 0
  void* text;
  std::int32_t textCapacity;  // characters (bytes for the narrow form)
  std::int32_t unused;
};
// Every text without the library's name: "null node handle", "JSON: no value at line 1, column 1".
inline constexpr std::int32_t JK_ERROR_UNPREFIXED = 1;
// Only the texts that name their own subject lose the library's name: "JSON: no value at line 1,
// column 1", but "jksd7: out of memory".
inline constexpr std::int32_t JK_ERROR_UNPREFIXED_SUBJECT = 2;

// OP_PATH_RESOLVE.
struct PathRecord {
  NodeHandle handle;
  const char* path;
  NodeHandle target;
};

// OP_PATH_EPOCH takes a pointer to a uint64 and writes the library's reshape epoch there: a count
// that grows with every change that may make a path resolved before name another node (an id
// changed, a member removed, list items assigned away, a member inserted before others). Appending a
// child, or an item to a node without children, leaves it as it was. While two readings by one
// thread are equal, every node a path named at the first is what that path names at the second, so
// a client may resolve the rest of a longer path from a node it found then.

// OP_SLOT_ALLOC and OP_SLOT_OPEN. OP_SLOT_CLOSE takes a pointer to a single int32 token,
// OP_SLOT_END_OWNER a pointer to a single int32 owner tag.
// OP_SLOT_OPEN claims the slot for the calling thread: a second open is refused as after a close, and
// only the claimer may close it. OP_SLOT_END_OWNER ends every unclaimed slot allocated with that
// owner tag; an owner keeps at most 4,096 unclaimed slots, and one allocated beyond ends its oldest.
struct SlotRecord {
  std::int32_t token;
  std::int32_t owner;  // OP_SLOT_ALLOC: the issuer's tag, 0 for none
  void* slot;
};
inline constexpr std::size_t kSlotMemorySize = 16;

// OP_NODE_SET_ID.
struct IdRecord {
  NodeHandle handle;
  std::int32_t id;
  std::int32_t unused;
};

// OP_NODE_SET_NAME and OP_NODE_GET_NAME: a node's name (UTF-16, any units, compared exactly; empty
// for none) and its marks, which only JSON looks at (JK_MARK_BOOLEAN on a 2-byte signed integer: a
// JSON boolean, -1 or 0; JK_MARK_OBJECT on a list: a JSON object, whose items carry the names).
//   OP_NODE_SET_NAME gives the node the `length` units at `name` (no terminator needed; null when
//   `length` is 0, which unnames it) and the marks `marks`. Refused, changing nothing, for a
//   negative length, a null name of units, unknown mark bits or a mark the node's type cannot carry
//   (22), or a name of more than kMaxNameUnits units (12). OP_NODE_ASSIGN and OP_ITEMS_REPLACE
//   clear the marks and keep the name.
//   OP_NODE_GET_NAME writes `marks` and, in `length`, the name's full length in units; the name goes
//   to the `capacity` units at `name`, cut to capacity - 1 units and followed by a zero unit
//   (nothing when `name` is null or `capacity` is 0; a negative capacity is refused, 22).
struct NameRecord {
  NodeHandle handle;
  std::int32_t marks;
  std::int32_t length;
  char16_t* name;
  std::int32_t capacity;
  std::int32_t unused;
};
inline constexpr std::int32_t JK_MARK_BOOLEAN = 1;
inline constexpr std::int32_t JK_MARK_OBJECT = 2;
inline constexpr std::int32_t kMaxNameUnits = 0x3FFFFFFF;

// OP_MEMBER_BY_NAME: the `index`-th (0-based, in member order: items, then children) of the
// members of `handle` whose name is the `length` units at `name`, with one reference for the
// caller, in `member`. Refused for a negative length or a null name of units (22), a negative index
// (34), and when there is no such member (3). The empty name finds the unnamed members.
struct NameFindRecord {
  NodeHandle handle;
  std::int32_t index;
  std::int32_t length;
  const char16_t* name;
  NodeHandle member;
};

// OP_MEMBER_FACTS_BY_NAME: the member OP_MEMBER_BY_NAME finds (the same refusals), and what it is
// in `facts` (as OP_ITEMS_GET gives them) and its marks in `marks`. When those say all of it, a
// numeric scalar of NT_INT, NT_UINT or NT_REAL or an empty node, with no children, `member` is 0 and
// no reference is taken; for every other member, `member` is its handle with one reference for the
// caller. So a reader of a scalar member makes one call.
struct MemberFactsRecord {
  NodeHandle handle;
  std::int32_t index;
  std::int32_t length;
  const char16_t* name;
  NodeHandle member;
  ItemFacts facts;
  std::int32_t marks;
  std::int32_t unused;
};

// OP_CLIENT_VERSION.
struct VersionRecord {
  std::int32_t version;
};

// The library's "jkmoduleinfo" data export; the control reads only `version`.
struct ModuleInfo {
  std::int32_t structSize;
  std::int32_t reserved;
  std::int32_t version;
  std::int32_t reserved2;
};

static_assert(sizeof(NodeHandle) == 8 && alignof(NodeHandle) == 8, "handles are 8 bytes, 8-byte aligned");
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
inline constexpr bool kWidePointers = sizeof(void*) == 8;

// Fields at the same place in both layouts.
static_assert(offsetof(NodeRecord, handle) == 0);
static_assert(offsetof(NodeRecord, id) == 8);
static_assert(offsetof(NodeRecord, type) == 12);
static_assert(offsetof(NodeRecord, size) == 16);
static_assert(offsetof(NodeRecord, count) == 20);
static_assert(offsetof(NodeRecord, data) == 24);
static_assert(offsetof(NodeRecord, children) == 24);
static_assert(sizeof(NodeRecord) == 40);
static_assert(kNodeInfoBlockSize >= offsetof(NodeRecord, children) + sizeof(std::int32_t));

static_assert(sizeof(PositionRecord) == 32);
static_assert(offsetof(PositionRecord, handle) == 0);
static_assert(offsetof(PositionRecord, mode) == 8);
static_assert(offsetof(PositionRecord, zero) == 12);
static_assert(offsetof(PositionRecord, index) == 16);
static_assert(offsetof(PositionRecord, item) == 24);

static_assert(offsetof(ItemsRecord, list) == 0);
static_assert(offsetof(ItemsRecord, first) == 8);
static_assert(offsetof(ItemsRecord, count) == 12);
static_assert(offsetof(ItemsRecord, items) == 16);

static_assert(offsetof(ItemFacts, id) == 0);
static_assert(offsetof(ItemFacts, type) == 4);
static_assert(offsetof(ItemFacts, size) == 8);
static_assert(offsetof(ItemFacts, count) == 12);
static_assert(offsetof(ItemFacts, children) == 16);
static_assert(offsetof(ItemFacts, valueBytes) == 20);
static_assert(offsetof(ItemFacts, value) == 24);
static_assert(sizeof(ItemFacts) == 32);

static_assert(offsetof(JsonRecord, handle) == 0);
static_assert(offsetof(JsonRecord, indent) == 8);
static_assert(offsetof(JsonRecord, length) == 12);
static_assert(offsetof(JsonRecord, text) == 16);
static_assert(sizeof(JsonRecord) == 24);  // 32-bit: the 4-byte pointer, then 4 bytes of padding

static_assert(offsetof(ErrorRecord, code) == 0);
static_assert(offsetof(ErrorRecord, flags) == 4);
static_assert(offsetof(ErrorRecord, text) == 8);

static_assert(offsetof(PathRecord, handle) == 0);
static_assert(offsetof(PathRecord, path) == 8);
static_assert(offsetof(PathRecord, target) == 16);
static_assert(sizeof(PathRecord) == 24);

static_assert(offsetof(SlotRecord, token) == 0);
static_assert(offsetof(SlotRecord, owner) == 4);
static_assert(offsetof(SlotRecord, slot) == 8);

static_assert(sizeof(IdRecord) == 16);
static_assert(offsetof(IdRecord, handle) == 0);
static_assert(offsetof(IdRecord, id) == 8);

static_assert(offsetof(NameRecord, handle) == 0);
static_assert(offsetof(NameRecord, marks) == 8);
static_assert(offsetof(NameRecord, length) == 12);
static_assert(offsetof(NameRecord, name) == 16);

static_assert(offsetof(NameFindRecord, handle) == 0);
static_assert(offsetof(NameFindRecord, index) == 8);
static_assert(offsetof(NameFindRecord, length) == 12);
static_assert(offsetof(NameFindRecord, name) == 16);
static_assert(offsetof(NameFindRecord, member) == 24);  // 32-bit: the 4-byte pointer, then 4 bytes of padding
static_assert(sizeof(NameFindRecord) == 32);

static_assert(offsetof(MemberFactsRecord, handle) == 0);
static_assert(offsetof(MemberFactsRecord, index) == 8);
static_assert(offsetof(MemberFactsRecord, length) == 12);
static_assert(offsetof(MemberFactsRecord, name) == 16);
static_assert(offsetof(MemberFactsRecord, member) ==
              24);  // 32-bit: the 4-byte pointer, then 4 bytes of padding
static_assert(offsetof(MemberFactsRecord, facts) == 32);
static_assert(offsetof(MemberFactsRecord, marks) == 64);
static_assert(sizeof(MemberFactsRecord) == 72);

static_assert(sizeof(VersionRecord) == 4);
static_assert(offsetof(VersionRecord, version) == 0);

static_assert(offsetof(ModuleInfo, version) == 8);

// Fields that follow a pointer: 64-bit and 32-bit layout.
static_assert(offsetof(NodeRecord, capacity) == (kWidePointers ? 32 : 28));
static_assert(offsetof(ErrorRecord, textCapacity) == (kWidePointers ? 16 : 12));
static_assert(offsetof(ErrorRecord, unused) == (kWidePointers ? 20 : 16));
static_assert(sizeof(ErrorRecord) == (kWidePointers ? 24 : 20));
static_assert(sizeof(SlotRecord) == (kWidePointers ? 16 : 12));
static_assert(offsetof(ItemsRecord, facts) == (kWidePointers ? 24 : 20));
static_assert(offsetof(ItemsRecord, done) == (kWidePointers ? 32 : 24));
static_assert(offsetof(ItemsRecord, unused) == (kWidePointers ? 36 : 28));
static_assert(sizeof(ItemsRecord) == (kWidePointers ? 40 : 32));
static_assert(offsetof(NameRecord, capacity) == (kWidePointers ? 24 : 20));
static_assert(offsetof(NameRecord, unused) == (kWidePointers ? 28 : 24));
static_assert(sizeof(NameRecord) == 32);  // 32-bit: 4 bytes of padding at the end

}  // namespace jk
