// The root of the control's value with the error slot: the root node, the id new roots get, the
// lock that replacements of the root take, the tokens issued from the root's tree, and the members
// that act on the root. The reference cursor that stands in the root's tree is bound to it, so that
// a new root puts the reference back at the top.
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

namespace jk {

class ReferenceCursor;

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

  NodeHandle RootNode() const { return rootNode.Get(); }

  // A token for node (0 for none): a new slot carrying TOKEN_MAGIC and the borrowed handle, issued
  // under this root's owner tag (token_exchange.cpp).
  std::int32_t IssueToken(NodeHandle node);

  // The handlers of the root's own members; those the reference has too are NodePlace's. -------------
  // The id of the root, and of new roots.
  std::int32_t GetId() const { return nodeId; }
  // A new root made of newValue; nothing in design mode (variant_members.cpp).
  void SetVariant(const VARIANT& newValue);
  // Token exchange (token_exchange.cpp).
  std::int32_t GetJkvar();
  void SetJkvar(std::int32_t token);

 private:
  friend class ReferenceCursor;  // binds itself here for as long as it lives

  NodeHandle Node() const override { return RootNode(); }
  std::optional<std::int32_t> IdAt() override { return nodeId; }
  // A new root (OP_NODE_CREATE, then ReplaceRoot).
  BOOL Store(std::int32_t id, const core::ValueShape& shape, const void* data) override;
  // The root's Id put is also the id of new roots.
  void IdSet(std::int32_t id) override { nodeId = id; }

  // Ends the tokens this root issued and nobody has redeemed: their borrowed handles would outlive
  // the hold on the nodes. Calls nothing when it issued none.
  void EndIssuedTokens();
  // A tag no other live root has (process-wide counter, 0 skipped).
  static std::int32_t NewTokenOwner();

  CriticalSection nodeLock;
  NodeRef rootNode;
  ReferenceCursor* cursor_ = nullptr;
  std::int32_t nodeId = 0;
  // The owner tag under which the library keeps this root's unredeemed tokens.
  const std::int32_t tokenOwner;
  bool tokensIssued = false;
};

}  // namespace jk
