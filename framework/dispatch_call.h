// One IDispatch::Invoke in progress: the arguments converted to what the handler takes, the result
// the handler produced, and a failure raised while it ran.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/bstr_owner.h"
#include "framework/variant_owner.h"

namespace jk {

// Parameter codes of the dispatch table. The low six bits name the automation type, kParamByRef
// marks a parameter passed by reference, kParamOptional a number the caller may leave out (at the
// end, or as a missing argument), which the handler then receives as 0. kParamAnsiText arrives as a
// BSTR and reaches the handler as narrow text of the ANSI code page (a null BSTR as a null pointer);
// kParamText reaches it as the caller's own UTF-16 text, not copied (a null BSTR as empty text).
enum ParamCode : unsigned char {
  kParamNone = 0x00,
  kParamI4 = 0x03,
  kParamR8 = 0x05,
  kParamDate = 0x07,
  kParamText = 0x08,
  kParamVariant = 0x0C,
  kParamAnsiText = 0x0E,
  kParamI8 = 0x14,
  kParamTypeMask = 0x3F,
  kParamByRef = 0x40,
  kParamOptional = 0x80,
  kParamI4Ref = kParamByRef | kParamI4,
  kParamBstrRef = kParamByRef | VT_BSTR,
  kParamOptI4 = kParamOptional | kParamI4,
};

// A member's parameter codes in the order it declares them, zero-terminated, as the dispatch table
// spells them: Params<kParamAnsiText, kParamVariant>.
template <ParamCode... Codes>
inline constexpr char Params[sizeof...(Codes) + 1] = {static_cast<char>(Codes)..., '\0'};

inline constexpr std::size_t kMaxDispatchParams = 8;

// A handler's result that fails the Invoke: DISP_E_EXCEPTION with this code and description (or
// the code itself for a caller that passes no EXCEPINFO).
struct DispatchFailure {
  SCODE scode;
  const wchar_t* description;
};

// What a put on a read-only property says.
inline constexpr wchar_t kSetNotSupportedText[] = L"Set not supported: the property is read-only.";

class DispatchCall {
 public:
  explicit DispatchCall(VARTYPE resultType) : resultType_(resultType) {}
  DispatchCall(const DispatchCall&) = delete;
  DispatchCall& operator=(const DispatchCall&) = delete;

  // Converts the next argument for a parameter of the given code. On failure answers the coercion's
  // error (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, ...) and the argument is not added.
  HRESULT AddArgument(unsigned char code, VARIANT* source);
  std::size_t ArgumentCount() const { return count_; }

  // What the handler thunks hand to the handler for parameter i.
  template <typename T>
  T Get(std::size_t i);

  // Stores the handler's result, as the automation type of the member.
  template <typename R>
  void SetResult(R value) {
    if constexpr (std::is_same_v<R, DispatchFailure>) {
      Fail(value.scode, value.description);
    } else if constexpr (std::is_same_v<R, BSTR>) {
      SetBstrResult(value);
    } else if constexpr (std::is_floating_point_v<R>) {
      SetRealResult(static_cast<double>(value));
    } else {
      static_assert(std::is_integral_v<R>, "handler result of no automation type");
      SetIntegerResult(static_cast<std::int64_t>(value));
    }
  }

  // The result VARIANT itself, emptied, for handlers that build a VARIANT result in place.
  VARIANT* ResultSlot() { return result_.Put(); }

  // After the handler: writes by-reference results back into the caller's VARIANTs.
  void WriteBack();
  // Gives the result to the caller's VARIANT (or frees it when the caller wants none).
  void TakeResult(VARIANT* out);

  // The handler's failure (a DispatchFailure result).
  bool Failed() const { return scode_ != S_OK; }
  SCODE FailureCode() const { return scode_; }
  const std::wstring& FailureDescription() const { return description_; }

 private:
  struct Argument {
    unsigned char code = kParamNone;
    VariantOwner value;       // by-value argument, coerced to the parameter's type
    std::string text;         // kParamAnsiText
    BSTR wide = nullptr;      // kParamText: the caller's BSTR, or the coerced value's
    bool textIsNull = false;  // the BSTR was null
    std::int32_t i4 = 0;      // storage for a by-reference I4 that is not the caller's own
    BstrOwner bstr;           // storage for a by-reference BSTR that is not the caller's own
    std::int32_t* i4Ref = nullptr;
    BSTR* bstrRef = nullptr;
    VARIANT* writeBack = nullptr;      // the caller's VARIANT behind VT_BYREF|VT_VARIANT
    const VARIANT* variant = nullptr;  // kParamVariant: the caller's own VARIANT, as passed

    void Clear();
  };

  HRESULT AddByValue(Argument& arg, VARTYPE type, const VARIANT* source);
  HRESULT AddByReference(Argument& arg, VARTYPE type, VARIANT* source);
  void SetIntegerResult(std::int64_t value);
  void SetRealResult(double value);
  void SetBstrResult(BSTR value);
  void Fail(SCODE scode, std::wstring description);

  std::array<Argument, kMaxDispatchParams> args_;
  std::size_t count_ = 0;
  VARTYPE resultType_;
  VariantOwner result_;
  SCODE scode_ = S_OK;
  std::wstring description_;
};

template <>
inline std::int32_t DispatchCall::Get<std::int32_t>(std::size_t i) {
  return V_I4(args_[i].value.Get());
}
template <>
inline std::int64_t DispatchCall::Get<std::int64_t>(std::size_t i) {
  return V_I8(args_[i].value.Get());
}
template <>
inline double DispatchCall::Get<double>(std::size_t i) {
  return args_[i].code == kParamDate ? V_DATE(args_[i].value.Get()) : V_R8(args_[i].value.Get());
}
template <>
inline const char* DispatchCall::Get<const char*>(std::size_t i) {
  return args_[i].textIsNull ? nullptr : args_[i].text.c_str();
}
template <>
inline std::u16string_view DispatchCall::Get<std::u16string_view>(std::size_t i) {
  const BSTR s = args_[i].wide;
  if (!s) return u"";  // empty text, never a null pointer
  return {reinterpret_cast<const char16_t*>(s), SysStringLen(s)};
}
template <>
inline const VARIANT& DispatchCall::Get<const VARIANT&>(std::size_t i) {
  return *args_[i].variant;
}
template <>
inline std::int32_t* DispatchCall::Get<std::int32_t*>(std::size_t i) {
  return args_[i].i4Ref;
}
template <>
inline BSTR* DispatchCall::Get<BSTR*>(std::size_t i) {
  return args_[i].bstrRef;
}

}  // namespace jk
