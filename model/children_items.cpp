// Shaping the tree: CreateList and RefCreateList make an empty list; the add methods insert a new
// empty node as a child or list item, the remove methods take one out. All of them work in design
// mode; only the two list creations mark the control modified.
#include <utility>

#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

BOOL CJkVariantCtrl::CreateList() {
  NodeRef list = core::Create(nodeId, {NT_LIST, 0, 0}, nullptr);
  if (!list) {
    RecordLastError();
    return FALSE;
  }
  ReplaceRoot(std::move(list));
  return TRUE;
}

BOOL CJkVariantCtrl::RefCreateList() {
  return AssignAtReference(NT_LIST, 0, 0, nullptr);
}

BOOL CJkVariantCtrl::AddMember(NodeHandle target, std::int32_t ix,
                               bool (*insert)(NodeHandle, core::Position, NodeHandle)) {
  NodeRef empty = core::Create(0, {NT_EMPTY, 0, 0}, nullptr);  // id 0, whatever nodeId is
  if (!empty) {
    RecordLastError();
    return FALSE;
  }
  const bool inserted = insert(target, core::FromArgument(ix, POS_APPEND), empty.Get());
  // The parent holds its own reference now; ours goes whether or not the insertion worked. A
  // successful release leaves the insertion's error in place for RecordLastError.
  empty.Release();
  if (!inserted) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL CJkVariantCtrl::RemoveMember(NodeHandle target, std::int32_t ix) {
  if (!core::RemoveMember(target, core::FromArgument(ix, POS_LAST))) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL CJkVariantCtrl::AddChild(std::int32_t ix) {
  return AddMember(RootNode(), ix, core::InsertChild);
}
BOOL CJkVariantCtrl::RefAddChild(std::int32_t ix) {
  return AddMember(RefNode(), ix, core::InsertChild);
}
BOOL CJkVariantCtrl::AddListItem(std::int32_t ix) {
  return AddMember(RootNode(), ix, core::InsertItem);
}
BOOL CJkVariantCtrl::RefAddListItem(std::int32_t ix) {
  return AddMember(RefNode(), ix, core::InsertItem);
}

// Children and list items leave through the same request.
BOOL CJkVariantCtrl::RemoveChild(std::int32_t ix) {
  return RemoveMember(RootNode(), ix);
}
BOOL CJkVariantCtrl::RefRemoveChild(std::int32_t ix) {
  return RemoveMember(RefNode(), ix);
}
BOOL CJkVariantCtrl::RemoveListItem(std::int32_t ix) {
  return RemoveMember(RootNode(), ix);
}
BOOL CJkVariantCtrl::RefRemoveListItem(std::int32_t ix) {
  return RemoveMember(RefNode(), ix);
}

}  // namespace jk
