// Positioning the reference: SetRefPath resolves a path from the root; the four moves compute the
// next path from refPath by text alone and hand it to SetRefPath. None of them depends on design
// mode, marks the control modified or takes nodeLock.
#include "core/core_client.h"
#include "model/error_texts.h"
#include "model/ref_path_text.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {
BOOL CJkVariantCtrl::SetRefPath(const char* path) {
  const std::string working = RemoveSpaces(path ? path : "");
  NodeRef target = core::ResolvePath(RootNode(), working.c_str());
  if (!target) {
    RecordLastError();
    return FALSE;
  }
  // The old reference goes only now that the new handle is held, so resolving the path the
  // reference already stands at never drops that node's last reference.
  MoveReference(std::move(target), working.c_str());
  return TRUE;
}

BOOL CJkVariantCtrl::RefMoveUp() {
  if (std::optional<std::string> up = PathUp(refPath)) return SetRefPath(up->c_str());
  // Back at the root, which needs no library call: the root's own reference covers the reference.
  refNode.Release();
  refPath.clear();
  return TRUE;
}

BOOL CJkVariantCtrl::RefMoveDown(const char* pathAddition) {
  return SetRefPath(PathDown(refPath, pathAddition ? pathAddition : "").c_str());
}

BOOL CJkVariantCtrl::RefMoveNext() {
  if (refPath.empty()) return TRUE;
  return SetRefPath(PathSibling(refPath, +1)->c_str());
}

BOOL CJkVariantCtrl::RefMovePrevious() {
  if (refPath.empty()) return TRUE;
  std::optional<std::string> previous = PathSibling(refPath, -1);
  if (!previous) {
    SetLocalError(kStartIndexReached);
    return FALSE;
  }
  return SetRefPath(previous->c_str());
}

}  // namespace jk
