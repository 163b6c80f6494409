#include "convert/node_time_reader.h"

#include "core/call_core.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

OleDate ReadNodeTime(CJkVariantCtrl& control, NodeHandle node) {
  if (!node) return UnpackTime(PACKED_TIME_UNSET);
  NodeRecord info{};
  info.handle = node;
  if (!CallCore(0, OP_NODE_INFO, &info)) {
    control.RecordLastError();
    return 0.0;
  }
  PackedTime value = PACKED_TIME_UNSET;
  NodeRecord read{};
  read.handle = node;
  read.type = NT_TIME;
  read.size = info.size;
  read.count = info.count;
  read.data = &value;
  read.capacity = sizeof value;
  if (!CallCore(0, OP_NODE_READ, &read)) {
    control.RecordLastError();
    return 0.0;
  }
  return UnpackTime(value);
}

}  // namespace jk
