// Owner of one COM interface pointer: releases it when the owner goes away. A copy adds a reference
// of its own; the same pointer taken over twice is two references, each released in its turn.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <utility>

#include "base/counted_owner.h"

namespace jk {

template <typename T>
struct ComTraits {
  using Type = T*;
  static constexpr Type Invalid() { return nullptr; }
  static bool IsValid(Type p) { return p != nullptr; }
  static void AddRef(Type p) { p->AddRef(); }
  static void Release(const Type* pointers, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) pointers[i]->Release();
  }
};

template <typename T>
class ComPtr : public CountedOwner<ComTraits<T>> {
  using Base = CountedOwner<ComTraits<T>>;

 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  explicit ComPtr(T* p) : Base(p) {}

  // Adds a reference of its own to p.
  static ComPtr Share(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }

  T* operator->() const { return this->Get(); }
  void** PutVoid() { return reinterpret_cast<void**>(this->Put()); }

  template <typename U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (!this->Get()) return E_POINTER;
    return this->Get()->QueryInterface(iid, out->PutVoid());
  }
};

}  // namespace jk
