// Queries of one node that the property getters share: its description, and its value as a signed
// integer. A null handle is answered without calling the core library; a refusal is recorded.
#include "core/core_client.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

std::optional<core::NodeInfo> CJkVariantCtrl::Describe(NodeHandle node) {
  if (!node) return std::nullopt;
  std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) RecordLastError();
  return info;
}

std::int32_t CJkVariantCtrl::Described(Target target, std::int32_t core::NodeInfo::*field) {
  const std::optional<core::NodeInfo> info = Describe(Node(target));
  return info ? (*info).*field : 0;
}

template <typename T>
T CJkVariantCtrl::ReadInteger(Target target) {
  const NodeHandle node = Node(target);
  if (!node) return 0;
  T value = 0;
  if (core::Read(node, {NT_INT, sizeof(T), 1}, &value, sizeof(T))) return value;
  RecordLastError();
  return 0;
}

template std::int32_t CJkVariantCtrl::ReadInteger<std::int32_t>(Target);
template std::int64_t CJkVariantCtrl::ReadInteger<std::int64_t>(Target);

std::optional<std::int32_t> CJkVariantCtrl::IdAt(Target target) {
  if (target == Target::kRoot) return nodeId;
  if (!RefNode()) return 0;
  const std::optional<core::NodeInfo> info = Describe(RefNode());
  if (!info) return std::nullopt;
  return info->id;
}

}  // namespace jk
