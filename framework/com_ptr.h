// Owner of one COM interface pointer: releases it when the owner goes away. Unlike the other owners
// it can be copied: a copy adds a reference of its own.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "base/unique_any.h"

namespace jk {

template <typename T>
void ReleaseInterface(T* p) {
  p->Release();
}

template <typename T>
class ComPtr : public UniqueAny<HandleTraits<T*, ReleaseInterface<T>>> {
  using Base = UniqueAny<HandleTraits<T*, ReleaseInterface<T>>>;

 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  explicit ComPtr(T* p) : Base(p) {}
  ComPtr(const ComPtr& other) : Base(other.Get()) {
    if (T* p = this->Get()) p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept = default;
  ComPtr& operator=(ComPtr other) noexcept {
    Base::operator=(std::move(other));
    return *this;
  }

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
