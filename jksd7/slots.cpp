#include "jksd7/slots.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/protocol.h"
#include "jksd7/last_error.h"
#include "jksd7/system_random.h"

namespace jksd7 {
namespace {

struct alignas(16) SlotMemory {
  std::uint8_t bytes[kSlotBytes];
};

class SlotTable {
 public:
  static SlotTable& Instance() {
    static SlotTable table;
    return table;
  }

  std::int32_t Alloc(jk::SlotRecord* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_.size() >= kMaxLiveSlots) return Fail(err::kTooManySlots);
    std::uint32_t token;
    do {
      if (!NextRandom(&token)) return Fail(err::kNoRandom);
    } while (token == 0 || slots_.count(token));
    auto memory = std::make_unique<SlotMemory>();  // value-initialised: zeroed
    void* address = memory.get();
    slots_.emplace(token, std::move(memory));
    r->token = static_cast<std::int32_t>(token);
    r->slot = address;
    return 1;
  }

  std::int32_t Open(jk::SlotRecord* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(static_cast<std::uint32_t>(r->token));
    if (r->token == 0 || it == slots_.end()) return Fail(err::kUnknownToken);
    r->slot = it->second.get();
    return 1;
  }

  std::int32_t Close(std::int32_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(static_cast<std::uint32_t>(token));
    if (token == 0 || it == slots_.end()) return Fail(err::kUnknownToken);
    slots_.erase(it);
    return 1;
  }

  std::int32_t Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::int32_t>(slots_.size());
  }

 private:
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
  std::unordered_map<std::uint32_t, std::unique_ptr<SlotMemory>> slots_;
  std::uint32_t batch_[kBatch] = {};
  std::size_t used_ = kBatch;
};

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
  std::int32_t token;
  std::memcpy(&token, record, sizeof token);
  return SlotTable::Instance().Close(token);
}

std::int32_t LiveSlots() {
  return SlotTable::Instance().Live();
}

}  // namespace jksd7
