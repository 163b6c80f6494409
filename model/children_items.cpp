// Shaping the tree: CreateList and RefCreateList make an empty list; the add methods insert a new
// empty node as a child or list item, the remove methods take one out. All of them work in design
// mode; only the two list creations mark the control modified. Each root method and its Ref twin
// forward to one implementation.
#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

BOOL CJkVariantCtrl::CreateList() {
  return Put(Target::kRoot, {NT_LIST, 0, 0}, nullptr);
}
BOOL CJkVariantCtrl::RefCreateList() {
  return AssignAtReference(NT_LIST, 0, 0, nullptr);
}

BOOL CJkVariantCtrl::AddMember(Target target, std::int32_t ix,
                               bool (*insert)(NodeHandle, core::Position, NodeHandle)) {
  NodeRef empty = core::Create(0, {NT_EMPTY, 0, 0}, nullptr);  // id 0, whatever nodeId is
  if (!empty) {
    RecordLastError();
    return FALSE;
  }
  // A negative position appends.
  const bool inserted = insert(Node(target), core::FromArgument(ix, POS_APPEND), empty.Get());
  // The parent holds its own reference now; ours goes whether or not the insertion worked. A
  // successful release leaves the insertion's error in place for RecordLastError.
  empty.Release();
  if (!inserted) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

// Children and list items leave through the same request; a negative position names the last
// member.
BOOL CJkVariantCtrl::RemoveMember(Target target, std::int32_t ix) {
  if (!core::RemoveMember(Node(target), core::FromArgument(ix, POS_LAST))) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL CJkVariantCtrl::AddChild(std::int32_t ix) {
  return AddMember(Target::kRoot, ix, core::InsertChild);
}
BOOL CJkVariantCtrl::RefAddChild(std::int32_t ix) {
  return AddMember(Target::kReference, ix, core::InsertChild);
}
BOOL CJkVariantCtrl::AddListItem(std::int32_t ix) {
  return AddMember(Target::kRoot, ix, core::InsertItem);
}
BOOL CJkVariantCtrl::RefAddListItem(std::int32_t ix) {
  return AddMember(Target::kReference, ix, core::InsertItem);
}
BOOL CJkVariantCtrl::RemoveChild(std::int32_t ix) {
  return RemoveMember(Target::kRoot, ix);
}
BOOL CJkVariantCtrl::RefRemoveChild(std::int32_t ix) {
  return RemoveMember(Target::kReference, ix);
}
BOOL CJkVariantCtrl::RemoveListItem(std::int32_t ix) {
  return RemoveMember(Target::kRoot, ix);
}
BOOL CJkVariantCtrl::RefRemoveListItem(std::int32_t ix) {
  return RemoveMember(Target::kReference, ix);
}

}  // namespace jk
