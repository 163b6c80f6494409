#include "jksd7/slots.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/system_random.h"

namespace jksd7 {
namespace {

struct alignas(16) SlotMemory {
  std::uint8_t bytes[kSlotBytes];
};

struct Slot {
  std::unique_ptr<SlotMemory> memory;
  std::int32_t owner = 0;    // 0: nobody's
  std::uint64_t serial = 0;  // tells this slot from a later one with the same token
  bool claimed = false;
  std::thread::id claimer;
};

// An owner's unclaimed slots in the order they were issued. Entries whose slot has since been
// claimed or closed stay behind until they are skipped or compacted away.
struct OwnerSlots {
  std::deque<std::pair<std::uint32_t, std::uint64_t>> issued;  // token, serial
  std::size_t unclaimed = 0;
};

class SlotTable {
 public:
  static SlotTable& Instance() {
    static SlotTable table;
    return table;
  }

  std::int32_t Alloc(jk::SlotRecord* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int32_t owner = r->owner;
    OwnerSlots* owned = nullptr;
    if (owner != 0) {
      owned = &owners_[owner];
      if (owned->unclaimed >= kMaxSlotsPerOwner) EndOldest(*owned);
    }
    if (slots_.size() >= kMaxLiveSlots) return Fail(err::kTooManySlots);
    std::uint32_t token;
    do {
      if (!NextRandom(&token)) return Fail(err::kNoRandom);
    } while (token == 0 || slots_.count(token));
    Slot slot;
    slot.memory = std::make_unique<SlotMemory>();  // value-initialised: zeroed
    slot.owner = owner;
    slot.serial = ++serial_;
    void* address = slot.memory.get();
    if (owned) {
      owned->issued.emplace_back(token, slot.serial);
      ++owned->unclaimed;
    }
    slots_.emplace(token, std::move(slot));
    r->token = static_cast<std::int32_t>(token);
    r->slot = address;
    return 1;
  }

  std::int32_t Open(jk::SlotRecord* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(static_cast<std::uint32_t>(r->token));
    // A claimed slot is as good as closed for every other opener.
    if (r->token == 0 || it == slots_.end() || it->second.claimed) return Fail(err::kUnknownToken);
    Slot& slot = it->second;
    slot.claimed = true;
    slot.claimer = std::this_thread::get_id();
    Disown(slot);
    r->slot = slot.memory.get();
    return 1;
  }

  std::int32_t Close(std::int32_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(static_cast<std::uint32_t>(token));
    if (token == 0 || it == slots_.end()) return Fail(err::kUnknownToken);
    // Only the claimer ends a claimed slot: it may still be reading the memory.
    if (it->second.claimed && it->second.claimer != std::this_thread::get_id()) {
      return Fail(err::kUnknownToken);
    }
    Disown(it->second);
    slots_.erase(it);
    return 1;
  }

  std::int32_t EndOwner(std::int32_t owner) {
    if (owner == 0) return Fail(err::kNoOwner);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = owners_.find(owner);
    if (found == owners_.end()) return 1;
    for (const auto& [token, serial] : found->second.issued) {
      auto it = slots_.find(token);
      if (IsUnclaimed(it, serial)) slots_.erase(it);
    }
    owners_.erase(found);
    return 1;
  }

  std::int32_t Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::int32_t>(slots_.size());
  }

 private:
  using SlotMap = std::unordered_map<std::uint32_t, Slot>;

  bool IsUnclaimed(SlotMap::iterator it, std::uint64_t serial) const {
    return it != slots_.end() && it->second.serial == serial && !it->second.claimed;
  }

  // The slot leaves its owner's count: claimed or closed.
  void Disown(Slot& slot) {
    if (slot.owner == 0) return;
    auto found = owners_.find(slot.owner);
    slot.owner = 0;
    if (found == owners_.end()) return;
    OwnerSlots& owned = found->second;
    --owned.unclaimed;
    if (owned.unclaimed == 0) {
      owners_.erase(found);
    } else if (owned.issued.size() > 2 * owned.unclaimed + 64) {
      Compact(owned);
    }
  }

  void Compact(OwnerSlots& owned) {
    std::deque<std::pair<std::uint32_t, std::uint64_t>> kept;
    for (const auto& entry : owned.issued) {
      if (IsUnclaimed(slots_.find(entry.first), entry.second)) kept.push_back(entry);
    }
    owned.issued.swap(kept);
  }

  void EndOldest(OwnerSlots& owned) {
    while (!owned.issued.empty()) {
      auto [token, serial] = owned.issued.front();
      owned.issued.pop_front();
      auto it = slots_.find(token);
      if (IsUnclaimed(it, serial)) {
        slots_.erase(it);
        --owned.unclaimed;
        return;
      }
    }
  }

  // Random words are drawn from the system in batches; each is used once.
  bool NextRandom(std::uint32_t* out) {
    if (used_ == kBatch) {
      if (!SystemRandom(batch_, sizeof batch_)) return false;
      used_ = 0;
    }
    *out = batch_[used_];
    batch_[used_++] = 0;
    return true;
  }

  static constexpr std::size_t kBatch = 64;
  std::mutex mutex_;
  SlotMap slots_;
  std::unordered_map<std::int32_t, OwnerSlots> owners_;
  std::uint64_t serial_ = 0;
  std::uint32_t batch_[kBatch] = {};
  std::size_t used_ = kBatch;
};

std::int32_t ReadInt32(const void* record) {
  std::int32_t value;
  std::memcpy(&value, record, sizeof value);
  return value;
}

}  // namespace

std::int32_t SlotAlloc(void* record) {
  if (!record) return Fail(err::kNullRecord);
  return SlotTable::Instance().Alloc(static_cast<jk::SlotRecord*>(record));
}

std::int32_t SlotOpen(void* record) {
  if (!record) return Fail(err::kNullRecord);
  return SlotTable::Instance().Open(static_cast<jk::SlotRecord*>(record));
}

std::int32_t SlotClose(void* record) {
  if (!record) return Fail(err::kNullRecord);
  return SlotTable::Instance().Close(ReadInt32(record));
}

std::int32_t SlotEndOwner(void* record) {
  if (!record) return Fail(err::kNullRecord);
  return SlotTable::Instance().EndOwner(ReadInt32(record));
}

std::int32_t LiveSlots() {
  return SlotTable::Instance().Live();
}

}  // namespace jksd7
