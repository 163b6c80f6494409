#include "jksd7/node_ops.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "core/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/node_table.h"
#include "jksd7/node_value.h"
#include "jksd7/read_convert.h"

namespace jksd7 {
namespace {

std::int32_t Clamp32(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(n);
}

void PutValue(Node& n, std::int32_t id, NodeValue&& v) {
  n.id = id;
  n.type = v.type;
  n.size = v.size;
  n.count = v.count;
  n.value = std::move(v.bytes);
}

}  // namespace

std::int32_t NodeCreate(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  NodeValue value;
  if (const ErrorKind* e = ReadNewValue(*r, &value)) return Fail(*e);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Allocate(&index)) return Fail(*e);
  PutValue(table.At(index), r->id, std::move(value));
  r->handle = table.HandleOf(index);
  return 1;
}

std::int32_t NodeAssign(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(r->handle, &index)) return Fail(*e);
  NodeValue value;
  if (const ErrorKind* e = ReadNewValue(*r, &value)) return Fail(*e);
  Node& n = table.At(index);
  std::vector<NodeIndex> oldItems = std::move(n.items);
  n.items.clear();
  PutValue(n, r->id, std::move(value));
  for (NodeIndex item : oldItems) {
    --table.At(item).holders;
    table.Release(item);  // never `index` itself: no node is its own item's descendant
  }
  return 1;
}

std::int32_t NodeInfo(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::NodeRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(r->handle, &index)) return Fail(*e);
  const Node& n = table.At(index);
  r->id = n.id;
  r->type = n.type;
  r->size = n.size;
  r->count = n.type == jk::NT_LIST ? Clamp32(n.items.size()) : n.count;
  r->children = Clamp32(n.children.size());
  return 1;
}

std::int32_t NodeRead(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const auto* r = static_cast<const jk::NodeRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(r->handle, &index)) return Fail(*e);
  return ReadNode(table, index, *r);
}

std::int32_t NodeSetId(void* record) {
  if (!record) return Fail(err::kNullRecord);
  const auto* r = static_cast<const jk::IdRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(r->handle, &index)) return Fail(*e);
  table.At(index).id = r->id;
  return 1;
}

std::int32_t NodeAddRef(void* handle) {
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(jk::HandleFromArgument(handle), &index)) return Fail(*e);
  if (const ErrorKind* e = table.AddRef(index)) return Fail(*e);
  return 1;
}

std::int32_t NodeRelease(void* handle) {
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex index;
  if (const ErrorKind* e = table.Find(jk::HandleFromArgument(handle), &index)) return Fail(*e);
  // The references of lists and parents are theirs: a release beyond the callers' own would free a
  // node that a container still holds.
  const Node& n = table.At(index);
  if (n.refs <= n.holders) return Fail(err::kNoCallerReference);
  table.Release(index);
  return 1;
}

}  // namespace jksd7
