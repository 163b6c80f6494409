// The per-thread last error: set by every failing call, read back with OP_LAST_ERROR(_W).
#pragma once

#include <cstddef>
#include <cstdint>

#include "jksd7/error_texts.h"

namespace jksd7 {

// Longest stored error text, terminator included; longer texts are cut.
inline constexpr std::size_t kLastErrorCapacity = 256;

// Records `kind` as this thread's last error and returns 0, the failing result of a call.
std::int32_t Fail(const ErrorKind& kind);

// A copy of this thread's last error, to put back after calls that change it.
class SavedLastError {
 public:
  SavedLastError();
  void Restore() const;

 private:
  std::int32_t code_;
  char text_[kLastErrorCapacity];
};

// OP_LAST_ERROR (narrow text) and OP_LAST_ERROR_W (16-bit text).
std::int32_t QueryLastError(void* record, bool wide);

}  // namespace jksd7
