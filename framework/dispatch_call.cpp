#include "framework/dispatch_call.h"

#include "base/ansi_text.h"

namespace jk {
namespace {

constexpr VARTYPE kByRefVariant = VT_BYREF | VT_VARIANT;

// An argument the caller left out (VT_ERROR with DISP_E_PARAMNOTFOUND).
bool IsMissing(const VARIANT* v) {
  return V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND;
}

// Copies source, without its by-reference level, coerced to type, into target.
HRESULT Coerce(const VARIANT* source, VARTYPE type, VARIANT* target) {
  VariantClear(target);
  HRESULT hr = VariantCopyInd(target, const_cast<VARIANT*>(source));
  if (FAILED(hr)) return hr;
  if (V_VT(target) == type) return S_OK;
  return VariantChangeType(target, target, 0, type);
}

}  // namespace

HRESULT DispatchCall::AddArgument(unsigned char code, VARIANT* source) {
  if (count_ == args_.size() || !source) return E_INVALIDARG;
  Argument& arg = args_[count_];
  arg.Clear();
  arg.code = code;
  const VARTYPE type = code & kParamTypeMask;
  HRESULT hr;
  if ((code & kParamOptional) && IsMissing(source)) {
    VARIANT zero;
    VariantInit(&zero);
    V_VT(&zero) = VT_I4;
    V_I4(&zero) = 0;
    hr = Coerce(&zero, type, arg.value.Get());
  } else {
    hr = (code & kParamByRef) ? AddByReference(arg, type, source) : AddByValue(arg, type, source);
  }
  if (FAILED(hr)) {
    arg.Clear();
    return hr;
  }
  ++count_;
  return S_OK;
}

void DispatchCall::Argument::Clear() {
  code = kParamNone;
  value.Put();
  text.clear();
  textIsNull = false;
  wide = nullptr;
  i4 = 0;
  bstr.Reset();
  i4Ref = nullptr;
  bstrRef = nullptr;
  writeBack = nullptr;
  variant = nullptr;
}

HRESULT DispatchCall::AddByValue(Argument& arg, VARTYPE type, const VARIANT* source) {
  if (type == kParamVariant) {
    // Handed on as the caller passed it: what a value by reference stands for is the conversions'
    // business (convert/by_reference.h), at the top as for the elements of arrays. A variable that
    // refers to nothing is refused here.
    if (V_VT(source) == kByRefVariant && !V_VARIANTREF(source)) return E_INVALIDARG;
    arg.variant = source;
    return S_OK;
  }
  if (type == kParamAnsiText || type == kParamText) {
    // A BSTR is used as it is (copying it would turn a null BSTR into an empty one, and cost a copy
    // of text that may be megabytes long); anything else is coerced to a BSTR first.
    const VARIANT* plain = V_VT(source) == kByRefVariant ? V_VARIANTREF(source) : source;
    if (!plain) return E_INVALIDARG;
    BSTR s = nullptr;
    if (V_VT(plain) == VT_BSTR) {
      s = V_BSTR(plain);
    } else if (V_VT(plain) == (VT_BYREF | VT_BSTR)) {
      s = V_BSTRREF(plain) ? *V_BSTRREF(plain) : nullptr;
    } else {
      HRESULT hr = Coerce(plain, VT_BSTR, arg.value.Get());
      if (FAILED(hr)) return hr;
      s = V_BSTR(arg.value.Get());
    }
    if (type == kParamText) {
      arg.wide = s;
      return S_OK;
    }
    arg.textIsNull = s == nullptr;
    if (s && !Utf16ToAnsi(reinterpret_cast<const char16_t*>(s), SysStringLen(s), arg.text))
      return E_OUTOFMEMORY;
    return S_OK;
  }
  return Coerce(source, type, arg.value.Get());
}

HRESULT DispatchCall::AddByReference(Argument& arg, VARTYPE type, VARIANT* source) {
  if (type != VT_I4 && type != VT_BSTR) return DISP_E_TYPEMISMATCH;
  // The caller's own storage of exactly the parameter's type: the handler works on it directly.
  if (V_VT(source) == (VT_BYREF | type)) {
    if (type == VT_I4) {
      arg.i4Ref = reinterpret_cast<std::int32_t*>(V_I4REF(source));
    } else {
      arg.bstrRef = V_BSTRREF(source);
    }
    return S_OK;
  }
  // Left out: the handler sees a null pointer.
  if (IsMissing(source)) return S_OK;

  // Storage of another type cannot take the result.
  if ((V_VT(source) & VT_BYREF) && V_VT(source) != kByRefVariant) return DISP_E_TYPEMISMATCH;

  // A variable held in a VARIANT (VT_BYREF|VT_VARIANT, as script engines pass them), or a plain
  // value: the handler works on a local copy of the value, which goes back into the variable. A
  // value of another type is only a starting point: one that cannot be coerced starts the local at
  // 0 or a null BSTR, so that a variable reused for an output never fails the call.
  VARIANT* variable = nullptr;
  const VARIANT* value = source;
  if (V_VT(source) == kByRefVariant) {
    variable = V_VARIANTREF(source);
    if (!variable) return E_INVALIDARG;
    value = variable;
  }
  VariantOwner coerced;
  const bool usable = SUCCEEDED(Coerce(value, type, coerced.Get()));
  if (type == VT_I4) {
    arg.i4 = usable ? V_I4(coerced.Get()) : 0;
    arg.i4Ref = &arg.i4;
  } else {
    arg.bstr.Reset(usable ? V_BSTR(coerced.Get()) : nullptr);
    if (usable) V_VT(coerced.Get()) = VT_EMPTY;
    arg.bstrRef = arg.bstr.Slot();
  }
  arg.writeBack = variable;
  return S_OK;
}

void DispatchCall::WriteBack() {
  for (std::size_t i = 0; i < count_; ++i) {
    Argument& arg = args_[i];
    if (!arg.writeBack) continue;
    VariantClear(arg.writeBack);
    if ((arg.code & kParamTypeMask) == VT_I4) {
      V_VT(arg.writeBack) = VT_I4;
      V_I4(arg.writeBack) = arg.i4;
    } else {
      V_VT(arg.writeBack) = VT_BSTR;
      V_BSTR(arg.writeBack) = arg.bstr.Detach();
    }
    arg.writeBack = nullptr;
  }
}

void DispatchCall::SetIntegerResult(std::int64_t value) {
  VARIANT* r = result_.Put();
  switch (resultType_) {
    case VT_BOOL:
      V_VT(r) = VT_BOOL;
      V_BOOL(r) = value ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_I8:
      V_VT(r) = VT_I8;
      V_I8(r) = value;
      break;
    default:
      V_VT(r) = VT_I4;
      V_I4(r) = static_cast<LONG>(value);
      break;
  }
}

void DispatchCall::SetRealResult(double value) {
  VARIANT* r = result_.Put();
  if (resultType_ == VT_DATE) {
    V_VT(r) = VT_DATE;
    V_DATE(r) = value;
  } else {
    V_VT(r) = VT_R8;
    V_R8(r) = value;
  }
}

void DispatchCall::SetBstrResult(BSTR value) {
  VARIANT* r = result_.Put();
  V_VT(r) = VT_BSTR;
  V_BSTR(r) = value;
}

void DispatchCall::TakeResult(VARIANT* out) {
  if (out) {
    VariantInit(out);
    result_.MoveTo(out);
  } else {
    result_.Put();
  }
}

void DispatchCall::Fail(SCODE scode, std::wstring description) {
  scode_ = scode;
  description_ = std::move(description);
}

}  // namespace jk
