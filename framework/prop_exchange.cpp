/*
 * Moves one LONG at a time between a control and a stream, a property bag or the defaults, in the
 * direction fixed when the exchange was constructed. The first failure is kept through Fail; after
 * it the stream and bag versions return FALSE without touching the medium. A caller can therefore
 * exchange all its properties and check Result once at the end.
 */
#include "framework/prop_exchange.h"

#include "framework/variant_owner.h"

namespace jk {

BOOL CStreamPropExchange::ExchangeLong(const wchar_t*, LONG* value, LONG) {
  if (FAILED(Result())) return FALSE;
  unsigned char bytes[4];
  if (IsLoading()) {
    ULONG got = 0;
    const HRESULT hr = stream_->Read(bytes, sizeof bytes, &got);
    if (FAILED(hr)) return Fail(hr);
    // A stream that ends inside the properties was not written by this exchange.
    if (got != sizeof bytes) return Fail(STG_E_READFAULT);
    *value = static_cast<LONG>(static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                               static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24);
    return TRUE;
  }
  const DWORD word = static_cast<DWORD>(*value);
  // Lowest byte first, whatever the machine's byte order: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
  ULONG written = 0;
  const HRESULT hr = stream_->Write(bytes, sizeof bytes, &written);
  if (FAILED(hr)) return Fail(hr);
  if (written != sizeof bytes) return Fail(STG_E_WRITEFAULT);
  return TRUE;
}

BOOL CPropBagPropExchange::ExchangeLong(const wchar_t* name, LONG* value, LONG defaultValue) {
  if (FAILED(Result())) return FALSE;
  VariantOwner v;
  if (IsLoading()) {
    V_VT(v.Get()) = VT_I4;
    V_I4(v.Get()) = 0;
    // A property the bag does not hold takes its default.
    if (FAILED(bag_->Read(name, v.Get(), log_))) {
      *value = defaultValue;
      return TRUE;
    }
    // A bag may return another type, such as text: "12" becomes 12, while text that is no number
    // fails the load instead of taking the default.
    const HRESULT hr = VariantChangeType(v.Get(), v.Get(), 0, VT_I4);
    if (FAILED(hr)) return Fail(hr);
    *value = V_I4(v.Get());
    return TRUE;
  }
  V_VT(v.Get()) = VT_I4;
  V_I4(v.Get()) = *value;
  const HRESULT hr = bag_->Write(name, v.Get());
  if (FAILED(hr)) return Fail(hr);
  return TRUE;
}

BOOL CResetPropExchange::ExchangeLong(const wchar_t*, LONG* value, LONG defaultValue) {
  *value = defaultValue;
  return TRUE;
}

}  // namespace jk
