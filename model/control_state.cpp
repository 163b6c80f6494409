// The control's node state: the root, the reference and its path, the id of new roots, and the
// error slot. Ownership: one reference on the root; one more on the reference only while it differs
// from the root; given up reference first, then root.
#include <cstring>
#include <string>
#include <utility>

#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

void CJkVariantCtrl::ReleaseHandles() {
  if (refNode != rootNode) CallCoreWithHandle(OP_NODE_RELEASE, refNode);
  if (rootNode) CallCoreWithHandle(OP_NODE_RELEASE, rootNode);
}

void CJkVariantCtrl::AttachRoot(NodeHandle node) {
  // Tokens carry the old root, or nodes of its tree, borrowed: they end with the control's hold.
  if (node != rootNode) EndIssuedTokens();
  ReleaseHandles();
  rootNode = node;
  refNode = node;
  refPath.clear();
}

void CJkVariantCtrl::ReplaceRoot(NodeHandle node) {
  {
    CriticalSectionScope lock(nodeLock);
    AttachRoot(node);
  }
  SetModifiedFlag(TRUE);
}

void CJkVariantCtrl::MoveReference(NodeHandle node, const char* path) {
  std::string newPath = path ? path : "";
  if (refNode != rootNode) CallCoreWithHandle(OP_NODE_RELEASE, refNode);
  // The root's own reference covers a reference that is the root.
  if (node && node == rootNode) CallCoreWithHandle(OP_NODE_RELEASE, node);
  refNode = node;
  refPath.swap(newPath);
}

void CJkVariantCtrl::RecordLastError() {
  std::memset(errorText, 0, sizeof errorText);
  ErrorRecord record{};
  record.text = errorText;
  record.textCapacity = static_cast<std::int32_t>(sizeof errorText);
  CallCore(0, OP_LAST_ERROR, &record);
  errorCode = record.code;
  errorText[sizeof errorText - 1] = 0;
}

void CJkVariantCtrl::SetLocalError(const char* text, std::int32_t code) {
  std::memset(errorText, 0, sizeof errorText);
  errorCode = code;
  if (text) std::strncpy(errorText, text, sizeof errorText - 1);
  errorText[sizeof errorText - 1] = 0;
}

}  // namespace jk
