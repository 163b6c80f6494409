#include "jksd7/members.h"

#include <mutex>
#include <vector>

#include "core/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/node_table.h"

namespace jksd7 {
namespace {

std::int32_t Insert(void* record, bool asItem) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex parent, item;
  if (const ErrorKind* e = table.Find(r->handle, &parent)) return Fail(*e);
  if (r->item == 0) return Fail(err::kNullItem);
  if (table.Find(r->item, &item)) return Fail(err::kInvalidItem);
  Node& p = table.At(parent);
  if (asItem && p.type != jk::NT_LIST) return Fail(err::kNotAList);
  std::vector<NodeIndex>& members = asItem ? p.items : p.children;
  std::size_t at;
  if (r->mode == jk::POS_INDEX) {
    if (r->index < 0) return Fail(err::kPositionRange);
    at = static_cast<std::size_t>(r->index) < members.size() ? static_cast<std::size_t>(r->index)
                                                             : members.size();
  } else if (r->mode == jk::POS_APPEND) {
    at = members.size();
  } else {
    return Fail(err::kBadMode);
  }
  // A cycle needs the parent to be reachable from the item. A node that no container holds is
  // nobody's descendant, and a node without members reaches only itself: both are quick answers.
  const Node& i = table.At(item);
  if (item == parent) return Fail(err::kCycle);
  if (p.holders != 0 && (!i.items.empty() || !i.children.empty()) && table.Reaches(item, parent)) {
    return Fail(err::kCycle);
  }
  if (const ErrorKind* e = table.AddRef(item)) return Fail(*e);
  try {
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), item);
  } catch (...) {
    table.Release(item);  // gives back the reference just added; the item is still held by the caller
    throw;
  }
  ++table.At(item).holders;
  return 1;
}

}  // namespace

std::int32_t ItemInsert(void* record) {
  return Insert(record, true);
}
std::int32_t ChildInsert(void* record) {
  return Insert(record, false);
}

std::int32_t ItemGet(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex list;
  if (const ErrorKind* e = table.Find(r->handle, &list)) return Fail(*e);
  const Node& l = table.At(list);
  if (l.type != jk::NT_LIST) return Fail(err::kNotAList);
  std::size_t at;
  if (r->mode == jk::POS_INDEX) {
    if (r->index < 0 || static_cast<std::size_t>(r->index) >= l.items.size())
      return Fail(err::kPositionRange);
    at = static_cast<std::size_t>(r->index);
  } else if (r->mode == jk::POS_LAST) {
    if (l.items.empty()) return Fail(err::kPositionRange);
    at = l.items.size() - 1;
  } else {
    return Fail(err::kBadMode);
  }
  const NodeIndex item = l.items[at];
  if (const ErrorKind* e = table.AddRef(item)) return Fail(*e);
  r->item = table.HandleOf(item);
  return 1;
}

std::int32_t ItemRemove(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::PositionRecord*>(record);
  NodeTable& table = NodeTable::Instance();
  std::lock_guard<std::mutex> lock(table.Mutex());
  NodeIndex parent;
  if (const ErrorKind* e = table.Find(r->handle, &parent)) return Fail(*e);
  Node& p = table.At(parent);
  const std::size_t total = p.items.size() + p.children.size();
  std::size_t at;
  if (r->mode == jk::POS_INDEX) {
    if (r->index < 0 || static_cast<std::size_t>(r->index) >= total) return Fail(err::kPositionRange);
    at = static_cast<std::size_t>(r->index);
  } else if (r->mode == jk::POS_LAST) {
    if (total == 0) return Fail(err::kPositionRange);
    at = total - 1;
  } else {
    return Fail(err::kBadMode);
  }
  std::vector<NodeIndex>& members = at < p.items.size() ? p.items : p.children;
  if (at >= p.items.size()) at -= p.items.size();
  const NodeIndex member = members[at];
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
  --table.At(member).holders;
  table.Release(member);  // never the parent: it is not its own member's descendant
  return 1;
}

}  // namespace jksd7
