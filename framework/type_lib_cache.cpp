#include "framework/type_lib_cache.h"

#include <utility>

namespace jk {

CTypeLibCache::CTypeLibCache(REFGUID libid, WORD major, WORD minor)
    : libid_(libid), major_(major), minor_(minor) {}

CTypeLibCache::~CTypeLibCache() {
  // The module's cache goes away at unload, when COM may be gone: the library is not released then.
  lib_.Detach();
}

HRESULT CTypeLibCache::Lookup(LCID locale, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CriticalSectionScope lock(lock_);
  if (!lib_ || locale_ != locale) {
    ComPtr<ITypeLib> loaded;
    HRESULT hr = LoadRegTypeLib(libid_, major_, minor_, locale, loaded.Put());
    if (FAILED(hr)) return hr;
    lib_ = std::move(loaded);
    locale_ = locale;
  }
  *out = ComPtr<ITypeLib>(lib_).Detach();
  return S_OK;
}

HRESULT CTypeLibCache::TypeInfoOf(LCID locale, REFGUID guid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<ITypeLib> lib;
  const HRESULT hr = Lookup(locale, lib.Put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(guid, out);
}

}  // namespace jk
