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

template <typename T>
T CJkVariantCtrl::ReadInteger(NodeHandle node) {
  if (!node) return 0;
  T value = 0;
  if (core::Read(node, {NT_INT, sizeof(T), 1}, &value, sizeof(T))) return value;
  RecordLastError();
  return 0;
}

template std::int32_t CJkVariantCtrl::ReadInteger<std::int32_t>(NodeHandle);
template std::int64_t CJkVariantCtrl::ReadInteger<std::int64_t>(NodeHandle);

}  // namespace jk
