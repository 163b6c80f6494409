// The root of the control's value with the error slot: the root node, the id new roots get, the
// lock that replacements of the root take, the tokens issued from the root's tree, and the members
// that act on the root. The reference cursor that stands in the root's tree watches the root
// (model/tree_root.h), so that a new root puts the reference back at the top.
//
// Ownership: one library reference on the root. The tokens of the old root end, and the reference
// is given up before the root, whenever the root is replaced, and when the control goes.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>

#include "base/packed_time.h"
#include "base/protocol.h"
#include "core/core_client.h"
#include "core/node_ref.h"
#include "framework/critical_section.h"
#include "model/error_slot.h"
#include "model/model_host.h"
#include "model/node_place.h"
#include "model/token_issuer.h"
#include "model/tree_root.h"

namespace jk {

class ControlRoot : public ErrorSlot, public NodePlace {
 public:
  // Does not call the core library: a control that never holds a root never loads it.
  explicit ControlRoot(ModelHost& host);
  ~ControlRoot();

  // State procedures (control_root.cpp). -----------------------------------------------------------
  // Makes node (whose reference the root takes over) the root and the reference, empties the path,
  // and marks the control modified. Takes the node lock.
  void ReplaceRoot(NodeRef node);
  // The same replacement without the lock and without marking the control modified; the caller
  // holds the node lock.
  void AttachRoot(NodeRef node);
  // Ends the tokens issued, then gives up the reference and the root. A root that never held a
  // node calls nothing.
  void ReleaseAll();

  NodeHandle RootNode() const { return tree.Get(); }
  // What the reference cursor stands on: the root it watches, and the issuer of the tokens of the
  // root's tree.
  TreeRoot& Tree() { return tree; }
  TokenIssuer& Tokens() { return tokens; }

  // The handlers of the root's own members; those the reference has too are NodePlace's. -------------
  // The id of the root, and of new roots.
  std::int32_t GetId() const { return nodeId; }
  // A new root made of newValue; nothing in design mode (variant_members.cpp).
  void SetVariant(const VARIANT& newValue);
  // The jkvar put: the node a token names becomes the root (token_exchange.cpp).
  void SetJkvar(std::int32_t token);

 private:
  NodeHandle Node() const override { return RootNode(); }
  std::optional<std::int32_t> IdAt() override { return nodeId; }
  // A new root (OP_NODE_CREATE, then ReplaceRoot).
  BOOL Store(std::int32_t id, const core::ValueShape& shape, const void* data) override;
  // The root's Id put is also the id of new roots.
  void IdSet(std::int32_t id) override { nodeId = id; }

  CriticalSection nodeLock;
  // The tokens of the root's tree end before the root goes.
  TokenIssuer tokens;
  TreeRoot tree;
  std::int32_t nodeId = 0;
};

}  // namespace jk
