// Token slots: small blocks of library memory named by unpredictable 32-bit tokens, through which
// one client hands a node to another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jksd7 {

// Bytes of memory each slot has, zeroed when it is allocated.
inline constexpr std::size_t kSlotBytes = 16;
// Live slots at most; allocating beyond is refused (ENOMEM).
inline constexpr std::size_t kMaxLiveSlots = 1048576;

std::int32_t SlotAlloc(void* record);  // SlotRecord: out token, out memory
std::int32_t SlotOpen(void* record);   // SlotRecord: in token, out memory
std::int32_t SlotClose(void* record);  // pointer to the int32 token

std::int32_t LiveSlots();

}  // namespace jksd7
