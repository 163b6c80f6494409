// Shaping the tree: CreateList and RefCreateList make an empty list; the add methods insert a new
// empty node as a child or list item, the remove methods take one out. All of them work in design
// mode; only the two list creations mark the control modified. Each root method and its Ref twin
// forward to one implementation.
#include "core/core_client.h"
#include "model/control_root.h"
#include "model/reference_cursor.h"

namespace jk {

BOOL ControlRoot::CreateList() {
  return Put({NT_LIST, 0, 0}, nullptr);
}
BOOL ReferenceCursor::RefCreateList() {
  return AssignAtReference(NT_LIST, 0, 0, nullptr);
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

BOOL ControlRoot::AddChild(std::int32_t ix) {
  return AddMember(ix, core::InsertChild);
}
BOOL ReferenceCursor::RefAddChild(std::int32_t ix) {
  return AddMember(ix, core::InsertChild);
}
BOOL ControlRoot::AddListItem(std::int32_t ix) {
  return AddMember(ix, core::InsertItem);
}
BOOL ReferenceCursor::RefAddListItem(std::int32_t ix) {
  return AddMember(ix, core::InsertItem);
}
BOOL ControlRoot::RemoveChild(std::int32_t ix) {
  return RemoveMember(ix);
}
BOOL ReferenceCursor::RefRemoveChild(std::int32_t ix) {
  return RemoveMember(ix);
}
BOOL ControlRoot::RemoveListItem(std::int32_t ix) {
  return RemoveMember(ix);
}
BOOL ReferenceCursor::RefRemoveListItem(std::int32_t ix) {
  return RemoveMember(ix);
}

}  // namespace jk
