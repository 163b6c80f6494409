#include "convert/node_time_reader.h"

#include "core/core_client.h"

namespace jk {

OleDate ReadNodeTime(NodeHandle node, const FaultSink& faults) {
  if (!node) return UnpackTime(PACKED_TIME_UNSET);
  const std::optional<core::NodeInfo> info = core::Info(node);
  if (!info) {
    faults.Report(ConvertFault::kLibrary);
    return 0.0;
  }
  PackedTime value = PACKED_TIME_UNSET;
  if (!core::Read(node, {NT_TIME, info->size, info->count}, &value, sizeof value)) {
    faults.Report(ConvertFault::kLibrary);
    return 0.0;
  }
  return UnpackTime(value);
}

}  // namespace jk
