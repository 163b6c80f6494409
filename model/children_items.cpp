// Shaping the tree: CreateList and RefCreateList make an empty list; the add methods insert a new
// empty node as a child or list item, the remove methods take one out. All of them work in design
// mode; only the two list creations mark the control modified. Each root method and its Ref twin
// have one handler.
#include "core/core_client.h"
#include "model/node_place.h"

namespace jk {

BOOL NodePlace::CreateList() {
  return Put({NT_LIST, 0, 0}, nullptr);
}

BOOL NodePlace::AddMember(std::int32_t ix, bool (*insert)(NodeHandle, core::Position, NodeHandle)) {
  NodeRef empty = core::Create(0, {NT_EMPTY, 0, 0}, nullptr);  // id 0, whatever the root's id is
  if (!empty) {
    errors_.RecordLastError();
    return FALSE;
  }
  // A negative position appends.
  const bool inserted = insert(Node(), core::FromArgument(ix, POS_APPEND), empty.Get());
  // The parent holds its own reference now; ours goes whether or not the insertion worked. A
  // successful release leaves the insertion's error in place for RecordLastError.
  empty.Release();
  if (!inserted) {
    errors_.RecordLastError();
    return FALSE;
  }
  return TRUE;
}

// Children and list items leave through the same request; a negative position names the last
// member.
BOOL NodePlace::RemoveMember(std::int32_t ix) {
  if (!core::RemoveMember(Node(), core::FromArgument(ix, POS_LAST))) {
    errors_.RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL NodePlace::AddChild(std::int32_t ix) {
  return AddMember(ix, core::InsertChild);
}
BOOL NodePlace::AddListItem(std::int32_t ix) {
  return AddMember(ix, core::InsertItem);
}

}  // namespace jk
