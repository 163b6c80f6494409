#include "core/core_client.h"

#include "core/call_core.h"

namespace jk {

void NodeRefTraits::Release(const NodeHandle* handles, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) CallCoreWithHandle(OP_NODE_RELEASE, handles[i]);
}

namespace core {
namespace {

bool Call(std::uint32_t opcode, void* record) {
  return CallCore(0, opcode, record) != 0;
}

NodeRecord ValueRecord(NodeHandle node, std::int32_t id, const ValueShape& shape, const void* data) {
  NodeRecord r{};
  r.handle = node;
  r.id = id;
  r.type = shape.type;
  r.size = shape.size;
  r.count = shape.count;
  r.data = const_cast<void*>(data);
  return r;
}

PositionRecord MemberRecord(NodeHandle node, Position at, NodeHandle item) {
  PositionRecord r{};
  r.handle = node;
  r.mode = at.mode;
  r.index = at.index;
  r.item = item;
  return r;
}

std::optional<Slot> SlotCall(std::uint32_t opcode, SlotRecord record) {
  if (!Call(opcode, &record)) return std::nullopt;
  return Slot{record.token, record.slot};
}

}  // namespace

NodeRef Create(std::int32_t id, const ValueShape& shape, const void* data) {
  NodeRecord r = ValueRecord(0, id, shape, data);
  return Call(OP_NODE_CREATE, &r) ? NodeRef(r.handle) : NodeRef();
}

bool Assign(NodeHandle node, std::int32_t id, const ValueShape& shape, const void* data) {
  NodeRecord r = ValueRecord(node, id, shape, data);
  return Call(OP_NODE_ASSIGN, &r);
}

std::optional<std::int32_t> GetItems(NodeHandle list, std::int32_t first, NodeHandle* out, ItemFacts* facts,
                                     std::int32_t capacity) {
  ItemsRecord r{};
  r.list = list;
  r.first = first;
  r.count = capacity;
  r.items = out;
  r.facts = facts;
  if (!Call(OP_ITEMS_GET, &r)) return std::nullopt;
  return r.done;
}

bool AppendItems(NodeHandle list, const NodeHandle* items, std::int32_t count) {
  ItemsRecord r{};
  r.list = list;
  r.count = count;
  r.items = const_cast<NodeHandle*>(items);  // only read
  return Call(OP_ITEMS_APPEND, &r);
}

bool ReplaceItems(NodeHandle node, std::int32_t id, const NodeHandle* items, std::int32_t count) {
  ItemsRecord r{};
  r.list = node;
  r.first = id;
  r.count = count;
  r.items = const_cast<NodeHandle*>(items);  // only read
  return Call(OP_ITEMS_REPLACE, &r);
}

std::int32_t ReleaseNodes(const NodeHandle* handles, std::int32_t count) {
  ItemsRecord r{};
  r.count = count;
  r.items = const_cast<NodeHandle*>(handles);  // only read
  Call(OP_NODES_RELEASE, &r);
  return r.done;
}

std::optional<NodeInfo> Info(NodeHandle node) {
  NodeRecord r{};
  r.handle = node;
  if (!Call(OP_NODE_INFO, &r)) return std::nullopt;
  return NodeInfo{r.id, r.type, r.size, r.count, r.children};
}

bool Read(NodeHandle node, const ValueShape& shape, void* data, std::int32_t capacity) {
  NodeRecord r = ValueRecord(node, 0, shape, data);
  r.capacity = capacity;
  return Call(OP_NODE_READ, &r);
}

bool SetId(NodeHandle node, std::int32_t id) {
  IdRecord r{};
  r.handle = node;
  r.id = id;
  return Call(OP_NODE_SET_ID, &r);
}

NodeRef ResolvePath(NodeHandle from, const char* path) {
  PathRecord r{};
  r.handle = from;
  r.path = path;
  return Call(OP_PATH_RESOLVE, &r) ? NodeRef(r.target) : NodeRef();
}

std::optional<std::uint64_t> PathEpoch() {
  std::uint64_t epoch = 0;
  if (!Call(OP_PATH_EPOCH, &epoch)) return std::nullopt;
  return epoch;
}

NodeRef GetItem(NodeHandle list, std::int32_t index) {
  PositionRecord r = MemberRecord(list, AtIndex(index), 0);
  return Call(OP_ITEM_GET, &r) ? NodeRef(r.item) : NodeRef();
}

bool InsertItem(NodeHandle list, Position at, NodeHandle item) {
  PositionRecord r = MemberRecord(list, at, item);
  return Call(OP_ITEM_INSERT, &r);
}

bool InsertChild(NodeHandle node, Position at, NodeHandle item) {
  PositionRecord r = MemberRecord(node, at, item);
  return Call(OP_CHILD_INSERT, &r);
}

bool RemoveMember(NodeHandle node, Position at) {
  PositionRecord r = MemberRecord(node, at, 0);
  return Call(OP_ITEM_REMOVE, &r);
}

NodeRef AddRef(NodeHandle borrowed) {
  return CallCoreWithHandle(OP_NODE_ADDREF, borrowed) ? NodeRef(borrowed) : NodeRef();
}

bool NodeToJson(NodeHandle node, std::int32_t indent, std::u16string_view& text) {
  JsonRecord r{};
  r.handle = node;
  r.indent = indent;
  if (!Call(OP_NODE_TO_JSON, &r)) return false;
  text = std::u16string_view(r.text, static_cast<std::size_t>(r.length));
  return true;
}

NodeRef NodeFromJson(std::u16string_view text) {
  // A longer view is refused by the library as the largest text it takes is: its length is kept
  // past the 32-bit field rather than cut to a length that would read another text.
  JsonRecord r{};
  r.length = text.size() > static_cast<std::size_t>(kMaxJsonUnits) ? kMaxJsonUnits + 1
                                                                   : static_cast<std::int32_t>(text.size());
  r.text = text.data();
  return Call(OP_NODE_FROM_JSON, &r) ? NodeRef(r.handle) : NodeRef();
}

namespace {
// A longer view is refused by the library as the longest name is, never cut to another name.
std::int32_t NameLength(std::u16string_view name) {
  return name.size() > static_cast<std::size_t>(kMaxNameUnits) ? kMaxNameUnits + 1
                                                               : static_cast<std::int32_t>(name.size());
}
}  // namespace

bool SetName(NodeHandle node, std::u16string_view name, std::int32_t marks) {
  NameRecord r{};
  r.handle = node;
  r.marks = marks;
  r.length = NameLength(name);
  r.name = const_cast<char16_t*>(name.data());  // only read by OP_NODE_SET_NAME
  return Call(OP_NODE_SET_NAME, &r);
}

std::optional<NameFacts> GetName(NodeHandle node, char16_t* buffer, std::int32_t capacity) {
  NameRecord r{};
  r.handle = node;
  r.name = buffer;
  r.capacity = capacity;
  if (!Call(OP_NODE_GET_NAME, &r)) return std::nullopt;
  return NameFacts{r.length, r.marks};
}

NodeRef MemberByName(NodeHandle node, std::u16string_view name, std::int32_t index) {
  NameFindRecord r{};
  r.handle = node;
  r.index = index;
  r.length = NameLength(name);
  r.name = name.data();
  return Call(OP_MEMBER_BY_NAME, &r) ? NodeRef(r.member) : NodeRef();
}

std::optional<MemberFacts> MemberFactsByName(NodeHandle node, std::u16string_view name, std::int32_t index) {
  MemberFactsRecord r{};
  r.handle = node;
  r.index = index;
  r.length = NameLength(name);
  r.name = name.data();
  if (!Call(OP_MEMBER_FACTS_BY_NAME, &r)) return std::nullopt;
  MemberFacts out;
  out.member = NodeRef(r.member);
  out.facts = r.facts;
  out.marks = r.marks;
  return out;
}

std::optional<Slot> AllocSlot(std::int32_t owner) {
  SlotRecord r{};
  r.owner = owner;
  return SlotCall(OP_SLOT_ALLOC, r);
}

std::optional<Slot> OpenSlot(std::int32_t token) {
  SlotRecord r{};
  r.token = token;
  return SlotCall(OP_SLOT_OPEN, r);
}

bool CloseSlot(std::int32_t token) {
  return Call(OP_SLOT_CLOSE, &token);
}

bool EndSlotOwner(std::int32_t owner) {
  return Call(OP_SLOT_END_OWNER, &owner);
}

std::int32_t LastError(char* text, std::int32_t capacity, std::int32_t flags) {
  ErrorRecord r{};
  r.flags = flags;
  r.text = text;
  r.textCapacity = capacity;
  CallCore(0, OP_LAST_ERROR, &r);
  return r.code;
}

}  // namespace core
}  // namespace jk
