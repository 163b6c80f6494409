// Token slots: small blocks of library memory named by unpredictable 32-bit tokens, through which
// one client hands a node to another.
//
// A slot is issued by OP_SLOT_ALLOC, optionally on behalf of an owner tag. OP_SLOT_OPEN claims it for
// the calling thread: from then on no other open succeeds (as if it were closed already) and only the
// claiming thread may close it, so two redeemers can never both take it, and nobody frees memory a
// claimer is still reading. Unclaimed slots of an owner end together with OP_SLOT_END_OWNER, and an
// owner keeps at most kMaxSlotsPerOwner of them: a new one beyond that ends its oldest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jksd7 {

// Bytes of memory each slot has, zeroed when it is allocated.
inline constexpr std::size_t kSlotBytes = 16;
// Live slots at most; allocating beyond is refused (ENOMEM).
inline constexpr std::size_t kMaxLiveSlots = 1048576;
// Unclaimed slots one owner keeps at most; allocating beyond ends the owner's oldest.
inline constexpr std::size_t kMaxSlotsPerOwner = 4096;

std::int32_t SlotAlloc(void* record);     // SlotRecord: in owner, out token, out memory
std::int32_t SlotOpen(void* record);      // SlotRecord: in token, out memory; claims the slot
std::int32_t SlotClose(void* record);     // pointer to the int32 token
std::int32_t SlotEndOwner(void* record);  // pointer to the int32 owner tag

std::int32_t LiveSlots();

}  // namespace jksd7
