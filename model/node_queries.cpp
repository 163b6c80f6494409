// Queries of one node that the property getters share: its description and its value as a signed
// integer. A null handle is answered without calling the core library; a refusal is recorded.
#include "core/core_client.h"
#include "model/node_place.h"
#include "model/reference_cursor.h"

namespace jk {

std::optional<core::NodeInfo> NodePlace::Describe(NodeHandle node) {
  if (!node) return std::nullopt;
  std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) errors_.RecordLastError();
  return info;
}

std::int32_t NodePlace::Described(std::int32_t core::NodeInfo::*field) {
  const std::optional<core::NodeInfo> info = Describe(Node());
  return info ? (*info).*field : 0;
}

template <typename T>
T NodePlace::ReadInteger() {
  const NodeHandle node = Node();
  if (!node) return 0;
  T value = 0;
  if (core::Read(node, {NT_INT, sizeof(T), 1}, &value, sizeof(T))) return value;
  errors_.RecordLastError();
  return 0;
}

template std::int32_t NodePlace::ReadInteger<std::int32_t>();
template std::int64_t NodePlace::ReadInteger<std::int64_t>();

std::int32_t ReferenceCursor::GetId() {
  return Described(&core::NodeInfo::id);
}

std::optional<std::int32_t> ReferenceCursor::IdAt() {
  if (!RefNode()) return 0;
  const std::optional<core::NodeInfo> info = Describe(RefNode());
  if (!info) return std::nullopt;
  return info->id;
}

}  // namespace jk
