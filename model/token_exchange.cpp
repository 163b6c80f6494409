// Handing a node to another control as a 32-bit token, without copying. A token names a slot of the
// core library that carries TOKEN_MAGIC and a borrowed node handle; the control that redeems it adds
// a reference of its own and makes the node its root.
//
// The library claims a slot for the first control that opens it, so a token is redeemed once however
// many controls race for it. Tokens are issued under the root's owner tag and end when the control
// lets go of the root they came from (a new root, or the control's end), so a script that reads
// tokens in a loop cannot use up the process's slots.
#include <atomic>
#include <cstring>
#include <utility>

#include "core/core_client.h"
#include "model/control_root.h"
#include "model/error_texts.h"
#include "model/reference_cursor.h"

namespace jk {
namespace {

constexpr std::uint32_t TOKEN_MAGIC = 0x6E4DA7A5;
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kHandleOffset = 8;

}  // namespace

std::int32_t ControlRoot::NewTokenOwner() {
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t tag;
  do {
    tag = last.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (tag == 0);
  return static_cast<std::int32_t>(tag);
}

void ControlRoot::EndIssuedTokens() {
  if (!tokensIssued) return;
  core::EndSlotOwner(tokenOwner);  // cannot fail for a nonzero tag
  tokensIssued = false;
}

std::int32_t ControlRoot::IssueToken(NodeHandle node) {
  if (!node) return 0;
  std::optional<core::Slot> slot = core::AllocSlot(tokenOwner);
  if (!slot) {
    RecordLastError();
    return 0;
  }
  tokensIssued = true;
  // The handle is borrowed: no reference is added for it, and bytes 4 to 7 stay as they are.
  auto* memory = static_cast<unsigned char*>(slot->memory);
  const std::uint32_t magic = TOKEN_MAGIC;
  std::memcpy(memory + kMagicOffset, &magic, sizeof magic);
  std::memcpy(memory + kHandleOffset, &node, sizeof node);
  return slot->token;
}

std::int32_t ControlRoot::GetJkvar() {
  return IssueToken(RootNode());
}

std::int32_t ReferenceCursor::GetRefJkvar() {
  return root_.IssueToken(RefNode());
}

void ControlRoot::SetJkvar(std::int32_t token) {
  if (!host_.AmbientUserMode()) return;  // the token stays redeemable
  if (token != 0) {
    std::optional<core::Slot> slot = core::OpenSlot(token);
    if (!slot) {
      RecordLastError();
      return;
    }
    const auto* memory = static_cast<const unsigned char*>(slot->memory);
    std::uint32_t magic = 0;
    std::memcpy(&magic, memory + kMagicOffset, sizeof magic);
    if (magic != TOKEN_MAGIC) {
      SetLocalError(kNotAVariantObject);
      core::CloseSlot(token);
    } else {
      bool attached = false;
      {
        CriticalSectionScope lock(nodeLock);
        NodeHandle node;
        std::memcpy(&node, memory + kHandleOffset, sizeof node);  // before closing frees the slot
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
