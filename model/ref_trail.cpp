#include "model/ref_trail.h"

#include "core/core_client.h"

namespace jk {

RefTrail::Cut RefTrail::Nearest(std::size_t length, NodeHandle root) const {
  for (auto k = known_.rbegin(); k != known_.rend(); ++k) {
    if (k->at <= length) return *k;
  }
  return {0, root};
}

void RefTrail::KeepBefore(std::size_t length) {
  while (!known_.empty() && known_.back().at >= length) known_.pop_back();
}

void RefTrail::Learn(std::size_t length, NodeHandle node) {
  KeepBefore(length);
  known_.push_back({length, node});
}

std::optional<std::uint64_t> RefTrail::ReadEpoch() {
  // A library that does not know the operation never will: it stays loaded for the process's life.
  if (refused_) return std::nullopt;
  std::optional<std::uint64_t> epoch = core::PathEpoch();
  if (!epoch) refused_ = true;
  return epoch;
}

bool RefTrail::Confirm() {
  const std::optional<std::uint64_t> now = ReadEpoch();
  if (now && now == epoch_) return true;
  known_.clear();
  epoch_ = now;
  return false;
}

void RefTrail::Restart() {
  known_.clear();
  epoch_ = ReadEpoch();
}

void RefTrail::Forget() {
  known_.clear();
  epoch_.reset();
}

}  // namespace jk
