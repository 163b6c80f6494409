// The checks every run of handles gets (protocol.h, ItemsRecord) before any handle in it is read.
#pragma once

#include "base/protocol.h"
#include "jksd7/error_texts.h"

namespace jksd7 {

inline const ErrorKind* CheckHandleRun(const jk::ItemsRecord& r) {
  if (r.count < 0) return &err::kNegativeCount;
  if (r.count > 0 && !r.items) return &err::kNullBuffer;
  return nullptr;
}

}  // namespace jksd7
