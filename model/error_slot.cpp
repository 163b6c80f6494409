#include "model/error_slot.h"

#include <cstring>

#include "core/core_client.h"

namespace jk {

void ErrorSlot::RecordLastError() {
  std::memset(errorText_, 0, sizeof errorText_);
  errorCode_ = core::LastError(errorText_, static_cast<std::int32_t>(sizeof errorText_));
  errorText_[sizeof errorText_ - 1] = 0;
}

void ErrorSlot::SetLocalError(const char* text, std::int32_t code) {
  std::memset(errorText_, 0, sizeof errorText_);
  errorCode_ = code;
  if (text) std::strncpy(errorText_, text, sizeof errorText_ - 1);
  errorText_[sizeof errorText_ - 1] = 0;
}

}  // namespace jk
