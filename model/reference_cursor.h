// The reference: the node of the root's tree that the Ref members act on, the text of its path, the
// trail of nodes that prefixes of the path name, the moves, and the members that act on its node.
//
// Ownership rule: the reference holds a library reference of its own exactly while its node differs
// from the root; at the root it borrows the root's. Every change of the reference keeps the rule:
// the old reference goes when it is its own, and a new one equal to the root is released at once.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/packed_time.h"
#include "base/protocol.h"
#include "core/core_client.h"
#include "core/node_ref.h"
#include "model/error_slot.h"
#include "model/model_host.h"
#include "model/node_place.h"
#include "model/ref_trail.h"
#include "model/token_issuer.h"
#include "model/tree_root.h"

namespace jk {

class ReferenceCursor : public NodePlace, private RootWatcher {
 public:
  // Stands at root, which it watches for as long as it lives; records its errors in errors, and
  // issues tokens with tokens (the root's).
  ReferenceCursor(ModelHost& host, ErrorSlot& errors, TreeRoot& root, TokenIssuer& tokens);
  ~ReferenceCursor();

  // The reference's node: its own when it has one, else the root's.
  NodeHandle RefNode() const { return refNode ? refNode.Get() : root_.Get(); }
  const std::string& RefPath() const { return refPath; }

  // Moves the reference to node (whose reference the cursor takes over) with the given path, under
  // the ownership rule. Nothing is known of the path's prefixes then.
  void MoveReference(NodeRef node, const char* path);
  // Back at the root, with an empty path and nothing known; no library call but the release of the
  // reference's own node.
  void Reset();

  // Positioning (reference_cursor.cpp). ------------------------------------------------------------
  BOOL SetRefPath(const char* path);
  BOOL RefMoveUp();
  BOOL RefMoveDown(const char* pathAddition);
  BOOL RefMoveNext();
  BOOL RefMovePrevious();

  // The handlers of the reference's own members; those the root has too are NodePlace's. -------------
  // The node's own id; 0 without a node or when refused (recorded) (node_queries.cpp).
  std::int32_t GetId();
  // Assigns newValue to the node in place, keeping its id; marks the control modified whether or not
  // the assignment was made; nothing in design mode (variant_members.cpp).
  void SetVariant(const VARIANT& newValue);

 private:
  // A new root, or none: back at the top.
  void RootReplaced() override { Reset(); }

  NodeHandle Node() const override { return RefNode(); }
  // The node's own id (asked of the library); 0 without a node, whose assignment the library then
  // refuses.
  std::optional<std::int32_t> IdAt() override;
  // In place (OP_NODE_ASSIGN, then marked modified).
  BOOL Store(std::int32_t id, const core::ValueShape& shape, const void* data) override;

  // The reference's node becomes node (whose reference the cursor takes over), under the ownership
  // rule; the path is the caller's to set.
  void Hold(NodeRef node);

  // The moves. A move's path is refPath's first `length` characters (0, the place of one of its
  // "/", or all of it) followed by `rest` (empty or beginning with "/", unless length is 0). The
  // node it names, and whether the trail may learn it (the epoch known was read before the
  // resolution that found it); an empty node when a resolution failed.
  struct MoveTarget {
    NodeRef node;
    bool learnable;
  };
  MoveTarget ResolveMove(std::size_t length, const std::string& rest);
  // The same from what the trail knows, unconfirmed; fromRoot tells whether it was one resolution of
  // the whole path from the root.
  NodeRef ResolveFromTrail(std::size_t length, const std::string& rest, bool* fromRoot);
  // Resolves the move's path and puts the reference there; records the error and changes nothing
  // when it names no node.
  BOOL FinishMove(std::size_t length, const std::string& rest);
  // RefMoveNext and RefMovePrevious: to the sibling step (+1 or -1) away.
  BOOL MoveToSibling(int step);

  TreeRoot& root_;
  std::string refPath;
  // Empty while the reference is the root: the root's own reference covers it.
  NodeRef refNode;
  // The nodes that prefixes of refPath name, for the moves.
  RefTrail refTrail;
};

}  // namespace jk
