#include "core/token_slot.h"

#include <cstddef>
#include <cstring>

namespace jk::core {
namespace {

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kHandleOffset = 8;
static_assert(kHandleOffset + sizeof(NodeHandle) <= kSlotMemorySize);

}  // namespace

std::int32_t WriteToken(std::int32_t owner, NodeHandle node) {
  if (!node) return 0;
  std::optional<Slot> slot = AllocSlot(owner);
  if (!slot) return 0;
  // The handle is borrowed: no reference is added for it, and bytes 4 to 7 stay as they are.
  auto* memory = static_cast<unsigned char*>(slot->memory);
  const std::uint32_t magic = kTokenMagic;
  std::memcpy(memory + kMagicOffset, &magic, sizeof magic);
  std::memcpy(memory + kHandleOffset, &node, sizeof node);
  return slot->token;
}

std::optional<NodeHandle> ReadToken(const Slot& slot) {
  const auto* memory = static_cast<const unsigned char*>(slot.memory);
  std::uint32_t magic = 0;
  std::memcpy(&magic, memory + kMagicOffset, sizeof magic);
  if (magic != kTokenMagic) return std::nullopt;
  NodeHandle node;
  std::memcpy(&node, memory + kHandleOffset, sizeof node);
  return node;
}

}  // namespace jk::core
