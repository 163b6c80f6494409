#include "model/error_slot.h"

#include <cstring>

#include "core/core_client.h"

namespace jk {

void ErrorSlot::RecordLastError(std::int32_t flags) {
  std::memset(errorText, 0, sizeof errorText);
  errorCode = core::LastError(errorText, static_cast<std::int32_t>(sizeof errorText), flags);
  errorText[sizeof errorText - 1] = 0;
}

void ErrorSlot::SetLocalError(const char* text, std::int32_t code) {
  std::memset(errorText, 0, sizeof errorText);
  errorCode = code;
  if (text) std::strncpy(errorText, text, sizeof errorText - 1);
  errorText[sizeof errorText - 1] = 0;
}

}  // namespace jk
