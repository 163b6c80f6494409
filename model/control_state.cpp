// The control's node state: the root, the reference and its path, the id of new roots, and the
// error slot. Ownership: one reference on the root; one more on the reference only while it differs
// from the root; given up reference first, then root.
#include <cstring>
#include <string>
#include <utility>

#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

void CJkVariantCtrl::ReleaseHandles() {
  refNode.Release();
  rootNode.Release();
}

void CJkVariantCtrl::AttachRoot(NodeRef node) {
  // Tokens carry the old root, or nodes of its tree, borrowed: they end with the control's hold.
  if (node.Get() != rootNode.Get()) EndIssuedTokens();
  ReleaseHandles();
  rootNode = std::move(node);
  refPath.clear();
  refTrail.Forget();
}

void CJkVariantCtrl::ReplaceRoot(NodeRef node) {
  {
    CriticalSectionScope lock(nodeLock);
    AttachRoot(std::move(node));
  }
  SetModifiedFlag(TRUE);
}

void CJkVariantCtrl::MoveReference(NodeRef node, const char* path) {
  std::string newPath = path ? path : "";
  HoldReference(std::move(node));
  refPath.swap(newPath);
  refTrail.Forget();
}

void CJkVariantCtrl::HoldReference(NodeRef node) {
  refNode.Release();
  // The root's own reference covers a reference that is the root.
  if (node.Get() == rootNode.Get()) node.Release();
  refNode = std::move(node);
}

void CJkVariantCtrl::RecordLastError() {
  std::memset(errorText, 0, sizeof errorText);
  errorCode = core::LastError(errorText, static_cast<std::int32_t>(sizeof errorText));
  errorText[sizeof errorText - 1] = 0;
}

void CJkVariantCtrl::SetLocalError(const char* text, std::int32_t code) {
  std::memset(errorText, 0, sizeof errorText);
  errorCode = code;
  if (text) std::strncpy(errorText, text, sizeof errorText - 1);
  errorText[sizeof errorText - 1] = 0;
}

}  // namespace jk
