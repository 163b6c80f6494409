// Handing a node to another control as a 32-bit token, without copying (core/token_slot.h): the
// control that redeems it adds a reference of its own and makes the node its root.
//
// The library claims a slot for the first control that opens it, so a token is redeemed once however
// many controls race for it. Tokens are issued under the root's owner tag and end when the control
// lets go of the root they came from (a new root, or the control's end), so a script that reads
// tokens in a loop cannot use up the process's slots.
#include <utility>

#include "core/core_client.h"
#include "core/token_slot.h"
#include "model/control_root.h"
#include "model/error_texts.h"

namespace jk {

std::int32_t NodePlace::GetJkvar() {
  const NodeHandle node = Node();
  if (!node) return 0;
  const std::int32_t token = tokens_.Issue(node);
  if (!token) errors_.RecordLastError();
  return token;
}

void ControlRoot::SetJkvar(std::int32_t token) {
  if (!host_.AmbientUserMode()) return;  // the token stays redeemable
  if (token != 0) {
    std::optional<core::Slot> slot = core::OpenSlot(token);
    if (!slot) {
      RecordLastError();
      return;
    }
    const std::optional<NodeHandle> named = core::ReadToken(*slot);  // before closing frees the slot
    if (!named) {
      SetLocalError(kNotAVariantObject);
      core::CloseSlot(token);
    } else {
      bool attached = false;
      {
        CriticalSectionScope lock(nodeLock);
        const NodeHandle node = *named;
        // The reference is added before the old root goes, so redeeming a token of this control's
        // own root, or of a node inside its tree, never frees the node being attached. A handle the
        // library refuses (its node is gone) is not attached: the root stays.
        if (core::CloseSlot(token)) {
          if (NodeRef held = core::AddRef(node)) {
            AttachRoot(std::move(held));
            attached = true;
          }
        }
      }
      if (!attached) {
        RecordLastError();
        return;
      }
      if (std::optional<core::NodeInfo> info = core::Info(RootNode())) nodeId = info->id;
    }
  }
  host_.SetModifiedFlag(TRUE);
}

}  // namespace jk
