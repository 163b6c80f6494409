// Shaping the tree: CreateList and RefCreateList make an empty list; the add methods insert a new
// empty node as a child or list item, the remove methods take one out. All of them work in design
// mode; only the two list creations mark the control modified.
#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
namespace {

// A position argument: 0 or more names that position; a negative one gives negativeMode, which
// appends (inserts) or names the last member (removals). The field after mode stays 0.
PositionRecord Position(NodeHandle target, std::int32_t ix, std::int32_t negativeMode) {
  PositionRecord r{};
  r.handle = target;
  r.mode = ix >= 0 ? POS_INDEX : negativeMode;
  r.index = ix >= 0 ? ix : 0;
  return r;
}

}  // namespace

BOOL CJkVariantCtrl::CreateList() {
  NodeRecord r{};
  r.id = nodeId;
  r.type = NT_LIST;
  if (!CallCore(0, OP_NODE_CREATE, &r)) {
    RecordLastError();
    return FALSE;
  }
  ReplaceRoot(r.handle);
  return TRUE;
}

BOOL CJkVariantCtrl::RefCreateList() {
  return AssignAtReference(NT_LIST, 0, 0, nullptr);
}

BOOL CJkVariantCtrl::AddMember(NodeHandle target, std::int32_t ix, std::uint32_t insertOpcode) {
  NodeRecord empty{};  // NT_EMPTY with id 0, whatever nodeId is
  if (!CallCore(0, OP_NODE_CREATE, &empty)) {
    RecordLastError();
    return FALSE;
  }
  PositionRecord position = Position(target, ix, POS_APPEND);
  position.item = empty.handle;
  const bool inserted = CallCore(0, insertOpcode, &position) != 0;
  // The parent holds its own reference now; ours goes whether or not the insertion worked. A
  // successful release leaves the insertion's error in place for RecordLastError.
  CallCoreWithHandle(OP_NODE_RELEASE, empty.handle);
  if (!inserted) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL CJkVariantCtrl::RemoveMember(NodeHandle target, std::int32_t ix) {
  PositionRecord position = Position(target, ix, POS_LAST);
  if (!CallCore(0, OP_ITEM_REMOVE, &position)) {
    RecordLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL CJkVariantCtrl::AddChild(std::int32_t ix) {
  return AddMember(rootNode, ix, OP_CHILD_INSERT);
}
BOOL CJkVariantCtrl::RefAddChild(std::int32_t ix) {
  return AddMember(refNode, ix, OP_CHILD_INSERT);
}
BOOL CJkVariantCtrl::AddListItem(std::int32_t ix) {
  return AddMember(rootNode, ix, OP_ITEM_INSERT);
}
BOOL CJkVariantCtrl::RefAddListItem(std::int32_t ix) {
  return AddMember(refNode, ix, OP_ITEM_INSERT);
}

// Children and list items leave through the same request.
BOOL CJkVariantCtrl::RemoveChild(std::int32_t ix) {
  return RemoveMember(rootNode, ix);
}
BOOL CJkVariantCtrl::RefRemoveChild(std::int32_t ix) {
  return RemoveMember(refNode, ix);
}
BOOL CJkVariantCtrl::RemoveListItem(std::int32_t ix) {
  return RemoveMember(rootNode, ix);
}
BOOL CJkVariantCtrl::RefRemoveListItem(std::int32_t ix) {
  return RemoveMember(refNode, ix);
}

}  // namespace jk
