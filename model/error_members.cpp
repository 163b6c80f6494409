// The error members: GetError, GetErrorString, GetErrorCode. They report the error slot and never
// change it.
#include "framework/bstr_text.h"
#include "model/error_slot.h"

namespace jk {

BOOL ErrorSlot::GetError(std::int32_t* errcode, BSTR* errmsg) {
  if (errcode) *errcode = errorCode;
  if (!errmsg) return TRUE;
  return AnsiToBstr(errmsg, errorText) ? TRUE : FALSE;
}

BSTR ErrorSlot::GetErrorString() {
  std::int32_t code = 0;
  BSTR text = nullptr;
  GetError(&code, &text);
  return text;
}

std::int32_t ErrorSlot::GetErrorCode() {
  return errorCode;
}

}  // namespace jk
