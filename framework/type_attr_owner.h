// Owners of the attribute blocks a type library and a type description hand out, each given back to
// the object it came from.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <utility>

#include "base/unique_any.h"

namespace jk {

template <typename Object, typename Attr, auto ReleaseFn>
struct AttrTraits {
  using Type = std::pair<Object*, Attr*>;
  static constexpr Type Invalid() { return {nullptr, nullptr}; }
  static bool IsValid(const Type& h) { return h.first && h.second; }
  static void Close(Type& h) { (h.first->*ReleaseFn)(h.second); }
};

using LibAttrOwner = UniqueAny<AttrTraits<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>>;
using TypeAttrOwner = UniqueAny<AttrTraits<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>>;

// The library's attributes into out; null attributes after a failure.
inline HRESULT GetLibAttr(ITypeLib* lib, LibAttrOwner& out) {
  TLIBATTR* attr = nullptr;
  const HRESULT hr = lib->GetLibAttr(&attr);
  out.Reset(SUCCEEDED(hr) ? LibAttrOwner::Type{lib, attr} : LibAttrOwner::Type{});
  return hr;
}

inline HRESULT GetTypeAttr(ITypeInfo* info, TypeAttrOwner& out) {
  TYPEATTR* attr = nullptr;
  const HRESULT hr = info->GetTypeAttr(&attr);
  out.Reset(SUCCEEDED(hr) ? TypeAttrOwner::Type{info, attr} : TypeAttrOwner::Type{});
  return hr;
}

}  // namespace jk
