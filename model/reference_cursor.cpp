// Positioning the reference: SetRefPath resolves a path from the root; the four moves compute the
// next path from refPath by text alone and resolve it as SetRefPath would. None of them depends on
// design mode, marks the control modified or takes nodeLock.
//
// A move resolves only the part of its path that it changes, from the node that the unchanged part
// names, when the reference's trail (ref_trail.h) knows that node: the path down from the reference
// itself, the last segment from the node above it, or nothing at all for a move up to a node the
// trail knows. The path text, the node reached and every error are those of resolving the whole path
// from the root, which is what a move does when the trail knows nothing.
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
  const std::optional<std::size_t> up = UpLength(refPath);
  if (!up) {
    // Back at the root, which needs no library call: the root's own reference covers the reference.
    refNode.Release();
    refPath.clear();
    refTrail.Forget();
    return TRUE;
  }
  const bool holds = refTrail.Begin();
  const std::optional<NodeHandle> known = holds ? refTrail.Exactly(*up) : std::nullopt;
  NodeRef target;
  if (known) {
    target = core::AddRef(*known);
  } else {
    const RefTrail::Cut cut = holds ? refTrail.Before(*up, RootNode()) : RefTrail::Cut{0, RootNode()};
    target = core::ResolvePath(cut.node, refPath.substr(cut.at, *up - cut.at).c_str());
  }
  if (!target) {
    RecordLastError();
    return FALSE;
  }
  HoldReference(std::move(target));
  refPath.resize(*up);
  if (holds) {
    refTrail.KeepBefore(*up);
  } else {
    refTrail.Restart();
  }
  return TRUE;
}

BOOL CJkVariantCtrl::RefMoveDown(const char* pathAddition) {
  const std::string addition = pathAddition ? pathAddition : "";
  const bool holds = refTrail.Begin();
  if (!DownAppends(refPath)) {
    // From the top, or from a path that begins with "/", which PathDown cuts: a path made anew.
    const std::string path = RemoveSpaces(PathDown(refPath, addition));
    NodeRef target = core::ResolvePath(RootNode(), path.c_str());
    if (!target) {
      RecordLastError();
      return FALSE;
    }
    HoldReference(std::move(target));
    refPath = path;
    refTrail.Restart();
    return TRUE;
  }
  // The path grows in place: from the reference's own node only the addition is resolved.
  const std::size_t length = refPath.size();
  const NodeHandle from = RefNode();
  AppendDown(refPath, addition);
  const RefTrail::Cut cut = holds ? RefTrail::Cut{length, from} : RefTrail::Cut{0, RootNode()};
  NodeRef target = core::ResolvePath(cut.node, refPath.c_str() + cut.at);
  if (!target) {
    refPath.resize(length);
    RecordLastError();
    return FALSE;
  }
  HoldReference(std::move(target));  // `from` stays: the tree holds the node the path passes
  if (holds) {
    refTrail.Learn(length, from);
  } else {
    refTrail.Restart();
  }
  return TRUE;
}

BOOL CJkVariantCtrl::MoveToSibling(int step) {
  if (refPath.empty()) return TRUE;
  const std::optional<SiblingSegment> moved = MoveSegment(refPath, step);
  if (!moved) {
    SetLocalError(kStartIndexReached);
    return FALSE;
  }
  const bool holds = refTrail.Begin();
  const RefTrail::Cut cut = holds ? refTrail.Before(moved->start, RootNode()) : RefTrail::Cut{0, RootNode()};
  const std::string tail = refPath.substr(cut.at, moved->start - cut.at) + moved->text;
  NodeRef target = core::ResolvePath(cut.node, tail.c_str());
  if (!target) {
    RecordLastError();
    return FALSE;
  }
  HoldReference(std::move(target));
  refPath.replace(moved->start, std::string::npos, moved->text);
  // Every prefix the trail knows ends before the last segment, which alone changed.
  if (!holds) refTrail.Restart();
  return TRUE;
}

BOOL CJkVariantCtrl::RefMoveNext() {
  return MoveToSibling(+1);
}

BOOL CJkVariantCtrl::RefMovePrevious() {
  return MoveToSibling(-1);
}

}  // namespace jk
