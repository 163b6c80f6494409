#include "framework/dispatch.h"

#include <cstring>
#include <new>

namespace jk {
namespace {

wchar_t FoldAscii(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool NameMatches(const char* name, const wchar_t* asked) {
  for (; *name && *asked; ++name, ++asked) {
    if (FoldAscii(static_cast<unsigned char>(*name)) != FoldAscii(*asked)) return false;
  }
  return *name == 0 && *asked == 0;
}

bool IsPut(WORD flags) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

// Checks the shape of the call against the entry and picks the handler; the argument codes, in
// parameter order, go to codes.
HRESULT SelectHandler(const DispatchEntry& entry, WORD flags, const DISPPARAMS& params,
                      DispatchHandler* handler, const char** codes, std::size_t* codeCount,
                      unsigned char* putCode) {
  *codes = "";
  *codeCount = 0;
  *putCode = kParamNone;
  if (IsPut(flags)) {
    if (entry.kind != DispatchKind::kProperty ||
        !((flags & DISPATCH_PROPERTYPUT) || ((flags & DISPATCH_PROPERTYPUTREF) && entry.takesPutRef)))
      return DISP_E_MEMBERNOTFOUND;
    *codes = entry.params;
    *codeCount = std::strlen(entry.params);
    if (params.cArgs != *codeCount + 1) return DISP_E_BADPARAMCOUNT;
    if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_PARAMNOTOPTIONAL;
    }
    *handler = entry.put;
    *putCode = entry.putParam;
    return S_OK;
  }
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  if (params.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  *codes = entry.params;
  *codeCount = std::strlen(entry.params);
  // Optional parameters come last: the call may leave them out.
  std::size_t required = *codeCount;
  while (required && (static_cast<unsigned char>((*codes)[required - 1]) & kParamOptional)) --required;
  if (params.cArgs < required || params.cArgs > *codeCount) return DISP_E_BADPARAMCOUNT;
  *handler = entry.get;
  return S_OK;
}

void FillException(EXCEPINFO* exception, const wchar_t* source, const DispatchCall& call) {
  *exception = EXCEPINFO{};
  exception->scode = call.FailureCode();
  exception->bstrSource = SysAllocString(source);
  exception->bstrDescription = SysAllocString(call.FailureDescription().c_str());
}

}  // namespace

const DispatchEntry* FindDispatchEntry(DispatchTable table, DISPID id) {
  if (id < kPositionDispid) {
    for (const DispatchEntry& entry : table) {
      if (entry.name && entry.fixedId == id) return &entry;
    }
    return nullptr;
  }
  if (static_cast<std::size_t>(id) > table.size()) return nullptr;
  const DispatchEntry& entry = table[static_cast<std::size_t>(id) - 1];
  return entry.name && entry.fixedId == kPositionDispid ? &entry : nullptr;
}

HRESULT DispatchGetIDsOfNames(DispatchTable table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  ids[0] = DISPID_UNKNOWN;
  if (names[0]) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].name && NameMatches(table[i].name, names[0])) {
        ids[0] = DispatchIdAt(table, i);
        break;
      }
    }
  }
  if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  // The table carries no parameter names.
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchInvoke(DispatchTable table, CCmdTarget& object, const wchar_t* source, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  const DispatchEntry* entry = FindDispatchEntry(table, id);
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_INVALIDARG;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs && !params->rgdispidNamedArgs) return E_INVALIDARG;

  DispatchHandler handler = nullptr;
  const char* codes;
  std::size_t codeCount;
  unsigned char putCode;
  HRESULT hr = SelectHandler(*entry, flags, *params, &handler, &codes, &codeCount, &putCode);
  if (FAILED(hr)) return hr;

  DispatchCall call(entry->type);
  // rgvarg holds the arguments last first; a put's value is rgvarg[0], after the index parameters.
  // The handler takes the parameters in declared order, a put's value last.
  const UINT given = IsPut(flags) ? params->cArgs - 1 : params->cArgs;
  VARIANT missing;
  VariantInit(&missing);
  V_VT(&missing) = VT_ERROR;
  V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
  for (std::size_t i = 0; i < codeCount; ++i) {
    if (i >= given) {
      // A trailing optional parameter the call left out.
      hr = call.AddArgument(static_cast<unsigned char>(codes[i]), &missing);
      if (FAILED(hr)) return hr;
      continue;
    }
    const UINT position = params->cArgs - 1 - static_cast<UINT>(i);
    hr = call.AddArgument(static_cast<unsigned char>(codes[i]), &params->rgvarg[position]);
    if (FAILED(hr)) {
      if (argError) *argError = position;
      return hr;
    }
  }
  if (putCode != kParamNone) {
    hr = call.AddArgument(putCode, &params->rgvarg[0]);
    if (FAILED(hr)) {
      if (argError) *argError = 0;
      return hr;
    }
  }

  hr = handler(object, call);
  if (FAILED(hr)) return hr;

  if (call.Failed()) {
    if (!exception) return call.FailureCode();
    FillException(exception, source, call);
    return DISP_E_EXCEPTION;
  }
  call.WriteBack();
  call.TakeResult(result);
  return S_OK;
}

HRESULT DispatchInvokeGuarded(DispatchTable table, CCmdTarget& object, const wchar_t* source, DISPID id,
                              WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError) {
  try {
    return DispatchInvoke(table, object, source, id, flags, params, result, exception, argError);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace jk
