// The reference cursor: where the reference stands, and how it gets there. SetRefPath resolves a
// path from the root; the four moves compute the next path from refPath by text alone and resolve
// it as SetRefPath would. None of them depends on design mode, marks the control modified or takes
// the node lock.
//
// Each move's path is refPath's first `length` characters, which it keeps, followed by what it puts
// there (`rest`): up, refPath cut at its last "/"; down, "/" and the addition appended; a sibling,
// the last segment rewritten. With what the reference's trail knows (ref_trail.h) only the part from
// the longest known prefix on is resolved; the node reached, the path text and every error are those
// of resolving the whole path from the root.
#include "model/reference_cursor.h"

#include <cstddef>
#include <string>
#include <utility>

#include "core/core_client.h"
#include "model/error_texts.h"
#include "model/ref_path_text.h"

namespace jk {
namespace {

// A prefix this many characters longer than the longest one the trail knows is approached by halves
// instead of resolved whole with every move. Below it one resolution costs about what a call does.
constexpr std::size_t kFar = 128;

// A "/" of path between from and to (both excluded), near the middle; npos when there is none.
std::size_t HalfwaySlash(const std::string& path, std::size_t from, std::size_t to) {
  const std::size_t middle = from + (to - from) / 2;
  std::size_t slash = path.rfind('/', middle);
  if (slash == std::string::npos || slash <= from) slash = path.find('/', middle);
  return slash < to ? slash : std::string::npos;
}

}  // namespace

ReferenceCursor::ReferenceCursor(ModelHost& host, ErrorSlot& errors, TreeRoot& root, TokenIssuer& tokens)
    : NodePlace(host, errors, tokens), root_(root) {
  root_.Watch(this);
}

ReferenceCursor::~ReferenceCursor() {
  root_.Watch(nullptr);
  Reset();
}

void ReferenceCursor::Hold(NodeRef node) {
  refNode.Release();
  // The root's own reference covers a reference that is the root.
  if (node.Get() == root_.Get()) node.Release();
  refNode = std::move(node);
}

void ReferenceCursor::MoveReference(NodeRef node, const char* path) {
  std::string newPath = path ? path : "";
  Hold(std::move(node));
  refPath.swap(newPath);
  refTrail.Forget();
}

void ReferenceCursor::Reset() {
  refNode.Release();
  refPath.clear();
  refTrail.Forget();
}

BOOL ReferenceCursor::SetRefPath(const char* path) {
  const std::string working = RemoveSpaces(path ? path : "");
  NodeRef target = core::ResolvePath(root_.Get(), working.c_str());
  if (!target) {
    errors_.RecordLastError();
    return FALSE;
  }
  // The old reference goes only now that the new handle is held, so resolving the path the
  // reference already stands at never drops that node's last reference.
  MoveReference(std::move(target), working.c_str());
  return TRUE;
}

NodeRef ReferenceCursor::ResolveFromTrail(std::size_t length, const std::string& rest, bool* fromRoot) {
  RefTrail::Cut cut = refTrail.Nearest(length, root_.Get());
  // Far beyond the longest known prefix, the prefixes halfway are found and learnt on the way, so a
  // climb up a deep path resolves each stretch of it a few times, not once for every level.
  NodeRef held;  // the node the next resolution starts from, when this move found it
  while (length - cut.at > kFar) {
    const std::size_t slash = HalfwaySlash(refPath, cut.at, length);
    if (slash == std::string::npos) break;
    NodeRef half = core::ResolvePath(cut.node, refPath.substr(cut.at, slash - cut.at).c_str());
    // Where a prefix names nothing the whole path does not either; the resolution of all the rest
    // below tells how (a syntax error in what the move adds is reported as such).
    if (!half) break;
    refTrail.Learn(slash, half.Get());
    cut = {slash, half.Get()};
    held = std::move(half);
  }
  *fromRoot = cut.at == 0;
  if (cut.at == length && rest.empty()) return core::AddRef(cut.node);
  return core::ResolvePath(cut.node, (refPath.substr(cut.at, length - cut.at) + rest).c_str());
}

ReferenceCursor::MoveTarget ReferenceCursor::ResolveMove(std::size_t length, const std::string& rest) {
  const auto whole = [&] {
    return core::ResolvePath(root_.Get(), (refPath.substr(0, length) + rest).c_str());
  };
  // A path that keeps nothing of refPath is a segment or a new path from the root: resolved whole,
  // as knowing its node would save the next move next to nothing.
  if (length == 0) return {whole(), false};
  if (!refTrail.Known()) {
    refTrail.Restart();
    return {whole(), true};
  }
  bool fromRoot = false;
  NodeRef found = ResolveFromTrail(length, rest, &fromRoot);
  if (refTrail.Confirm()) return {std::move(found), true};
  // Something changed since the trail learnt what it knew, perhaps while this move resolved: the
  // whole path from the root once more, unless that is what was resolved (then right, but found
  // before the epoch now known).
  if (fromRoot) return {std::move(found), false};
  found.Release();
  return {whole(), true};
}

BOOL ReferenceCursor::FinishMove(std::size_t length, const std::string& rest) {
  MoveTarget target = ResolveMove(length, rest);
  if (!target.node) {
    errors_.RecordLastError();
    return FALSE;
  }
  const NodeHandle reached = target.node.Get();
  Hold(std::move(target.node));
  refPath.resize(length);
  refPath += rest;
  // Prefixes up to `length` are the old path's; the rest is new.
  refTrail.KeepBefore(length + 1);
  if (target.learnable) refTrail.Learn(refPath.size(), reached);
  return TRUE;
}

BOOL ReferenceCursor::RefMoveUp() {
  const std::optional<std::size_t> up = UpLength(refPath);
  if (!up) {
    // Back at the root, which needs no library call: the root's own reference covers the reference.
    Reset();
    return TRUE;
  }
  return FinishMove(*up, std::string());
}

BOOL ReferenceCursor::RefMoveDown(const char* pathAddition) {
  const std::string addition = pathAddition ? pathAddition : "";
  // From the top, or from a path that begins with "/" (which PathDown cuts), the path is made anew.
  if (!DownAppends(refPath)) return FinishMove(0, RemoveSpaces(PathDown(refPath, addition)));
  std::string rest;
  AppendDown(rest, addition);
  return FinishMove(refPath.size(), rest);
}

BOOL ReferenceCursor::MoveToSibling(int step) {
  if (refPath.empty()) return TRUE;
  const std::optional<SiblingSegment> moved = MoveSegment(refPath, step);
  if (!moved) {
    errors_.SetLocalError(kStartIndexReached);
    return FALSE;
  }
  // The path up to the "/" before the last segment stays.
  if (moved->start == 0) return FinishMove(0, moved->text);
  return FinishMove(moved->start - 1, "/" + moved->text);
}

BOOL ReferenceCursor::RefMoveNext() {
  return MoveToSibling(+1);
}

BOOL ReferenceCursor::RefMovePrevious() {
  return MoveToSibling(-1);
}

}  // namespace jk
