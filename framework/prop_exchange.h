// Property exchange: one DoPropExchange serves saving, loading and resetting a control's persistent
// properties. Each exchange names its properties; the medium decides what happens to them:
//  - a stream keeps the values in exchange order, as 32-bit little-endian words;
//  - a property bag keeps them by name, as VT_I4 values;
//  - a reset gives every property its default.
#pragma once

#include <windows.h>
#include <ocidl.h>

namespace jk {

class CPropExchange {
 public:
  CPropExchange(const CPropExchange&) = delete;
  CPropExchange& operator=(const CPropExchange&) = delete;
  virtual ~CPropExchange() = default;

  // TRUE when values flow into the control (load and reset).
  BOOL IsLoading() const { return loading_ ? TRUE : FALSE; }
  // The version stamp that the exchange carries (set by ExchangeVersion).
  DWORD GetVersion() const { return version_; }
  void SetVersion(DWORD version) { version_ = version; }

  // Exchanges one 32-bit value. Saving writes *value; loading sets *value to the stored value, or to
  // defaultValue when the medium has none. FALSE once the medium has failed; the failure is kept.
  virtual BOOL ExchangeLong(const wchar_t* name, LONG* value, LONG defaultValue) = 0;

  // S_OK, or the first failure of the medium.
  HRESULT Result() const { return result_; }

 protected:
  explicit CPropExchange(bool loading) : loading_(loading) {}
  BOOL Fail(HRESULT hr) {
    if (SUCCEEDED(result_)) result_ = FAILED(hr) ? hr : E_FAIL;
    return FALSE;
  }

 private:
  bool loading_;
  DWORD version_ = 0;
  HRESULT result_ = S_OK;
};

class CStreamPropExchange : public CPropExchange {
 public:
  CStreamPropExchange(IStream* stream, bool loading) : CPropExchange(loading), stream_(stream) {}
  BOOL ExchangeLong(const wchar_t* name, LONG* value, LONG defaultValue) override;

 private:
  IStream* stream_;
};

class CPropBagPropExchange : public CPropExchange {
 public:
  CPropBagPropExchange(IPropertyBag* bag, IErrorLog* log, bool loading)
      : CPropExchange(loading), bag_(bag), log_(log) {}
  BOOL ExchangeLong(const wchar_t* name, LONG* value, LONG defaultValue) override;

 private:
  IPropertyBag* bag_;
  IErrorLog* log_;
};

class CResetPropExchange : public CPropExchange {
 public:
  CResetPropExchange() : CPropExchange(true) {}
  BOOL ExchangeLong(const wchar_t* name, LONG* value, LONG defaultValue) override;
};

}  // namespace jk
