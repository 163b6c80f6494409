// IDispatch served from a dispatch table: one entry per member, the n-th entry (from 1) having DISPID
// n. Names match without regard to case; arguments are coerced to the parameters' types before the
// handler runs; results leave as the member's automation type.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <array>
#include <cstddef>
#include <span>

#include "framework/cmd_target.h"
#include "framework/dispatch_call.h"

namespace jk {

enum class DispatchKind : unsigned char { kProperty, kMethod };

// Runs one handler of the table for object. Entries get their handlers from dispatch_map.h.
using DispatchHandler = HRESULT (*)(CCmdTarget& object, DispatchCall& call);

// A member answers to the DISPID of its position unless it has one of its own (fixedId, 0 or
// negative: DISPID_VALUE for the default member, DISPID_NEWENUM for the enumerator); its position
// then answers to nothing.
inline constexpr DISPID kPositionDispid = 1;

// A table entry with a null name reserves its DISPID: no member answers to it.
struct DispatchEntry {
  const char* name;  // external name (ASCII)
  DispatchKind kind;
  VARTYPE type;            // property type, or method result type
  const char* params;      // one parameter code a parameter (of a property: its index parameters)
  unsigned char putParam;  // properties: parameter code of the put's value (kParamNone: not converted)
  DispatchHandler get;     // property get, or the method
  DispatchHandler put;     // property put
  // Methods: the parameters' names, as the type library shows them (GetIDsOfNames does not resolve
  // them). Properties: whether the type library describes the property as read-only.
  std::array<const char*, kMaxDispatchParams> paramNames = {};
  bool describedReadOnly = false;
  DISPID fixedId = kPositionDispid;  // the member's own DISPID, or kPositionDispid
  bool restricted = false;           // hidden and restricted in the type library (_NewEnum)
  bool takesPutRef = false;          // a property put by reference (VBScript's Set) as by value
};

using DispatchTable = std::span<const DispatchEntry>;

// The DISPID of the entry at index i of the table (from 0).
inline DISPID DispatchIdAt(DispatchTable table, std::size_t i) {
  return table[i].fixedId != kPositionDispid ? table[i].fixedId : static_cast<DISPID>(i + 1);
}

// The entry of a DISPID, or null (no entry, or a reserved one).
const DispatchEntry* FindDispatchEntry(DispatchTable table, DISPID id);

// IDispatch::GetIDsOfNames over a table. Only member names resolve; names of parameters do not.
HRESULT DispatchGetIDsOfNames(DispatchTable table, LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch::Invoke over a table, for object. A failure raised by the handler ends the Invoke with
// DISP_E_EXCEPTION and exception information from source, or with the failure's own code when the
// caller passes no EXCEPINFO.
HRESULT DispatchInvoke(DispatchTable table, CCmdTarget& object, const wchar_t* source, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

// DispatchInvoke for IDispatch::Invoke itself: nothing is thrown out of it (lack of memory answers
// E_OUTOFMEMORY, anything else E_UNEXPECTED).
HRESULT DispatchInvokeGuarded(DispatchTable table, CCmdTarget& object, const wchar_t* source, DISPID id,
                              WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError);

}  // namespace jk
