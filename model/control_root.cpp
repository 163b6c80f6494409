// The control's node state: the root, the id of new roots, and the error slot; the reference goes
// back to the top with every new root. Ownership: one reference on the root; given up after the
// reference's own.
#include "model/control_root.h"

#include <utility>

namespace jk {

ControlRoot::ControlRoot(ModelHost& host) : NodePlace(host, *this, tokens) {}

ControlRoot::~ControlRoot() {
  ReleaseAll();
}

void ControlRoot::ReleaseAll() {
  tokens.EndIssued();
  tree.Release();
}

void ControlRoot::AttachRoot(NodeRef node) {
  // Tokens carry the old root, or nodes of its tree, borrowed: they end with the control's hold.
  if (node.Get() != tree.Get()) tokens.EndIssued();
  tree.Replace(std::move(node));
}

void ControlRoot::ReplaceRoot(NodeRef node) {
  {
    CriticalSectionScope lock(nodeLock);
    AttachRoot(std::move(node));
  }
  host_.SetModifiedFlag(TRUE);
}

BOOL ControlRoot::Store(std::int32_t id, const core::ValueShape& shape, const void* data) {
  NodeRef node = core::Create(id, shape, data);
  if (!node) {
    RecordLastError();
    return FALSE;
  }
  ReplaceRoot(std::move(node));
  return TRUE;
}

}  // namespace jk
