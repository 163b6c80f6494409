// The error slot: the code and text of the last failure, the core library's own or one the model
// records itself. It is also where the conversions report their faults. The control's root and the
// text object each have one; their error members are its handlers.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

#include "base/protocol.h"
#include "convert/convert_fault.h"

namespace jk {

class ErrorSlot {
 public:
  static constexpr std::size_t kErrorTextSize = 512;

  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

  // Copies the core library's last error into the slot: its text as recorded, or without the
  // library's name as flags ask (JK_ERROR_UNPREFIXED, JK_ERROR_UNPREFIXED_SUBJECT).
  void RecordLastError(std::int32_t flags = 0);
  // Sets the slot to code (22 unless told) and text (cut to 511 bytes) without calling the core
  // library.
  void SetLocalError(const char* text, std::int32_t code = JK_EINVAL);
  // The slot as the conversions report to it (convert_faults.cpp).
  const FaultSink& Faults() const { return faults; }

  std::int32_t ErrorCode() const { return errorCode; }
  const char* ErrorText() const { return errorText; }

  // The error members (error_members.cpp): they report the slot and never change it.
  BOOL GetError(std::int32_t* errcode, BSTR* errmsg);
  BSTR GetErrorString();
  std::int32_t GetErrorCode();

 private:
  class SlotFaults final : public FaultSink {
   public:
    explicit SlotFaults(ErrorSlot& slot) : slot_(slot) {}
    void Report(ConvertFault fault) const override;

   private:
    ErrorSlot& slot_;
  };

  std::int32_t errorCode = 0;
  char errorText[kErrorTextSize] = {};
  const SlotFaults faults{*this};
};

}  // namespace jk
