#include "model/ref_trail.h"

#include "core/core_client.h"

namespace jk {

bool RefTrail::Begin() {
  // A library that does not know the operation never will: it stays loaded for the process's life.
  read_ = refused_ ? std::nullopt : core::PathEpoch();
  if (!read_) refused_ = true;
  return read_ && read_ == epoch_;
}

std::optional<NodeHandle> RefTrail::Exactly(std::size_t length) const {
  for (auto k = known_.rbegin(); k != known_.rend() && k->at >= length; ++k) {
    if (k->at == length) return k->node;
  }
  return std::nullopt;
}

RefTrail::Cut RefTrail::Before(std::size_t length, NodeHandle root) const {
  for (auto k = known_.rbegin(); k != known_.rend(); ++k) {
    if (k->at < length) return *k;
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

void RefTrail::Restart() {
  known_.clear();
  epoch_ = read_;
}

void RefTrail::Forget() {
  known_.clear();
  epoch_.reset();
}

}  // namespace jk
