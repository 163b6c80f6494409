// The token slot: how a node crosses from one object of the module to another as a 32-bit token,
// without copying. The slot of a token carries kTokenMagic at byte 0 and a borrowed node handle at
// byte 8 (bytes 4 to 7 stay as the library left them); the issuer keeps the node alive while the
// token can be redeemed, and the redeemer adds a reference of its own. Tokens are issued under the
// issuer's owner tag, so that the issuer can end the unredeemed ones (OP_SLOT_END_OWNER) when it lets
// go of their node. This is the one place that knows the slot's bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "base/protocol.h"
#include "core/core_client.h"

namespace jk::core {

inline constexpr std::uint32_t kTokenMagic = 0x6E4DA7A5;

// A token for node under owner; 0 for a null node (no call), or when the library refuses a slot (its
// last error says why).
std::int32_t WriteToken(std::int32_t owner, NodeHandle node);

// The node an open slot names, before its close frees the memory; nullopt when the slot is not a
// token's (it holds no kTokenMagic).
std::optional<NodeHandle> ReadToken(const Slot& slot);

}  // namespace jk::core
