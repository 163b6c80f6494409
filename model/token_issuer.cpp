#include "model/token_issuer.h"

#include <atomic>

#include "core/core_client.h"
#include "core/token_slot.h"

namespace jk {
namespace {

// A new nonzero owner tag, unique in the process.
std::int32_t NextTokenOwner() {
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t tag;
  do {
    tag = last.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (tag == 0);
  return static_cast<std::int32_t>(tag);
}

}  // namespace

TokenIssuer::TokenIssuer() : owner_(NextTokenOwner()) {}

std::int32_t TokenIssuer::Issue(NodeHandle node) {
  const std::int32_t token = core::WriteToken(owner_, node);
  if (token) issued_ = true;
  return token;
}

void TokenIssuer::EndIssued() {
  if (!issued_) return;
  core::EndSlotOwner(owner_);  // cannot fail for a nonzero tag
  issued_ = false;
}

}  // namespace jk
