#include "model/token_issuer.h"

#include "core/core_client.h"
#include "model/token_slot.h"

namespace jk {

TokenIssuer::TokenIssuer() : owner_(NextTokenOwner()) {}

std::int32_t TokenIssuer::Issue(NodeHandle node) {
  const std::int32_t token = WriteToken(owner_, node);
  if (token) issued_ = true;
  return token;
}

void TokenIssuer::EndIssued() {
  if (!issued_) return;
  core::EndSlotOwner(owner_);  // cannot fail for a nonzero tag
  issued_ = false;
}

}  // namespace jk
