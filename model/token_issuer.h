// Tokens for the nodes of one holder's tree (core/token_slot.h), issued under an owner tag of the
// holder's own, so that the holder can end the unredeemed ones when it lets go of their nodes: their
// borrowed handles would outlive its hold.
#pragma once

#include <cstdint>

#include "base/protocol.h"

namespace jk {

class TokenIssuer {
 public:
  // A tag no other live issuer has; calls nothing of the core library.
  TokenIssuer();
  // Ends the tokens still unredeemed.
  ~TokenIssuer() { EndIssued(); }
  TokenIssuer(const TokenIssuer&) = delete;
  TokenIssuer& operator=(const TokenIssuer&) = delete;

  // A token for node; 0 for a null node (no call), or when the library refuses a slot (its last
  // error says why).
  std::int32_t Issue(NodeHandle node);
  // Ends the tokens issued and not redeemed; calls nothing when none was issued since the last end.
  void EndIssued();

 private:
  const std::int32_t owner_;
  bool issued_ = false;
};

}  // namespace jk
