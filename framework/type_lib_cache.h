// The loaded type library of one LIBID, shared by every object of the module that uses it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "framework/com_ptr.h"
#include "framework/critical_section.h"

namespace jk {

class CTypeLibCache {
 public:
  CTypeLibCache(REFGUID libid, WORD major, WORD minor);
  ~CTypeLibCache();
  CTypeLibCache(const CTypeLibCache&) = delete;
  CTypeLibCache& operator=(const CTypeLibCache&) = delete;
  // The registered library for locale (LoadRegTypeLib), loaded once per locale asked.
  HRESULT Lookup(LCID locale, ITypeLib** out);
  // The type description of guid in the library for locale.
  HRESULT TypeInfoOf(LCID locale, REFGUID guid, ITypeInfo** out);

 private:
  GUID libid_;
  WORD major_;
  WORD minor_;
  CriticalSection lock_;
  ComPtr<ITypeLib> lib_;
  LCID locale_ = 0;
};

}  // namespace jk
