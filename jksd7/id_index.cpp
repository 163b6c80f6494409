#include "jksd7/id_index.h"

#include <algorithm>

namespace jksd7 {
namespace {

constexpr std::uint32_t kMinSlots = 16;

// Fibonacci hashing: consecutive ids, the usual case, spread over the whole table.
std::uint32_t Hash(std::int32_t id) {
  return static_cast<std::uint32_t>(id) * 0x9E3779B9u;
}

// The smallest power of two of at least kMinSlots slots that keeps `ids` at most half the table.
std::uint32_t SlotsFor(std::uint32_t ids) {
  std::uint64_t n = kMinSlots;
  while (n < 2 * static_cast<std::uint64_t>(ids) + 2) n *= 2;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t Log2(std::uint32_t powerOfTwo) {
  std::uint32_t bits = 0;
  while ((std::uint32_t{1} << bits) < powerOfTwo) ++bits;
  return bits;
}

}  // namespace

void IdIndex::Reset(std::uint32_t members) {
  slots_.assign(SlotsFor(members), Slot{0, 0, 0, kUnused});
  shift_ = 32 - Log2(static_cast<std::uint32_t>(slots_.size()));
  more_.clear();
  spareLists_.clear();
  occupied_ = 0;
  members_ = members;
}

std::uint32_t IdIndex::Probe(std::int32_t id) const {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size()) - 1;
  std::uint32_t i = Hash(id) >> shift_;
  while (slots_[i].more != kUnused && slots_[i].id != id) i = (i + 1) & mask;
  return i;
}

const IdIndex::Slot* IdIndex::Lookup(std::int32_t id) const {
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[Probe(id)];
  return s.more == kUnused ? nullptr : &s;
}

IdIndex::Slot& IdIndex::Claim(std::int32_t id) {
  if (slots_.empty()) Reset(members_);
  std::uint32_t i = Probe(id);
  if (slots_[i].more != kUnused) return slots_[i];
  // Three quarters full, counting ids whose count fell to 0: rebuild without those.
  if (4 * (static_cast<std::uint64_t>(occupied_) + 1) > 3 * static_cast<std::uint64_t>(slots_.size())) {
    Grow();
    i = Probe(id);
  }
  slots_[i] = Slot{id, 0, 0, kNoList};
  ++occupied_;
  return slots_[i];
}

void IdIndex::Grow() {
  std::uint32_t ids = 0;
  for (const Slot& s : slots_) ids += s.more != kUnused && s.count != 0;
  std::vector<Slot> old(SlotsFor(ids + 1), Slot{0, 0, 0, kUnused});
  spareLists_.reserve(more_.size());
  old.swap(slots_);
  shift_ = 32 - Log2(static_cast<std::uint32_t>(slots_.size()));
  occupied_ = 0;
  for (const Slot& s : old) {
    if (s.more == kUnused) continue;
    if (s.count == 0) {
      if (s.more != kNoList) spareLists_.push_back(s.more);
      continue;
    }
    slots_[Probe(s.id)] = s;
    ++occupied_;
  }
}

void IdIndex::AddPosition(std::int32_t id, std::uint32_t position) {
  Slot& s = Claim(id);
  if (s.count == 0) {
    s.first = position;
    s.count = 1;
    return;
  }
  if (s.more == kNoList) {
    if (!spareLists_.empty()) {
      s.more = spareLists_.back();
      spareLists_.pop_back();
      more_[s.more].clear();
    } else {
      more_.emplace_back();
      s.more = static_cast<std::uint32_t>(more_.size() - 1);
    }
  }
  std::vector<std::uint32_t>& list = more_[s.more];
  if (position < s.first) {
    list.insert(list.begin(), s.first);
    s.first = position;
  } else {
    list.insert(std::upper_bound(list.begin(), list.end(), position), position);
  }
  ++s.count;
}

void IdIndex::RemovePosition(std::int32_t id, std::uint32_t position) {
  if (slots_.empty()) return;
  Slot& s = slots_[Probe(id)];
  if (s.more == kUnused || s.count == 0) return;
  if (s.first == position) {
    if (s.count > 1) {
      std::vector<std::uint32_t>& list = more_[s.more];
      s.first = list.front();
      list.erase(list.begin());
    }
  } else {
    if (s.more == kNoList) return;
    std::vector<std::uint32_t>& list = more_[s.more];
    auto at = std::lower_bound(list.begin(), list.end(), position);
    if (at == list.end() || *at != position) return;
    list.erase(at);
  }
  --s.count;  // a list the slot keeps waits for the id's next position
}

void IdIndex::Shift(std::uint32_t from, bool up) {
  for (Slot& s : slots_) {
    if (s.more == kUnused || s.count == 0) continue;
    if (s.first >= from) up ? ++s.first : --s.first;
    if (s.more == kNoList) continue;
    std::vector<std::uint32_t>& list = more_[s.more];
    for (auto p = std::lower_bound(list.begin(), list.end(), from); p != list.end(); ++p) up ? ++*p : --*p;
  }
}

bool IdIndex::Find(std::int32_t id, std::uint32_t k, std::uint32_t* position) const {
  if (k >= CountOf(id)) return false;
  *position = PositionOf(id, k);
  return true;
}

std::uint32_t IdIndex::CountOf(std::int32_t id) const {
  const Slot* s = Lookup(id);
  return s ? s->count : 0;
}

std::uint32_t IdIndex::PositionOf(std::int32_t id, std::uint32_t i) const {
  const Slot& s = *Lookup(id);
  return i == 0 ? s.first : more_[s.more][i - 1];
}

void IdIndex::Insert(std::int32_t id, std::uint32_t position) {
  if (position < members_) Shift(position, true);
  ++members_;
  AddPosition(id, position);
}

void IdIndex::Erase(std::int32_t id, std::uint32_t position) {
  RemovePosition(id, position);
  --members_;
  if (position < members_) Shift(position + 1, false);
}

void IdIndex::ChangeId(std::int32_t from, std::int32_t to, std::uint32_t position) {
  RemovePosition(from, position);
  AddPosition(to, position);
}

}  // namespace jksd7
