// COM enumerators over a snapshot of items: the connection enumerators (IEnumConnectionPoints,
// IEnumConnections), whose items hold a reference on every interface pointer of the snapshot and hand
// out further references, and any other that says how its items are handed out.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <utility>
#include <vector>

#include "framework/com_ptr.h"

namespace jk {

// What an enumerator keeps and what it hands out. The kept Items own what they hold (a copy of the
// snapshot, for Clone, holds it again); Next hands each out as an Out made by CopyOut, which may
// fail, and undone by FreeOut.
//
// Interface items (the connection points) are handed out as they are kept, with a further reference.
template <typename T>
struct ReferencedItems {
  using Item = ComPtr<T>;
  using Out = T*;
  static HRESULT CopyOut(const Item& item, Out* out) {
    *out = Item(item).Detach();  // a copy's reference, now the caller's
    return S_OK;
  }
  static void FreeOut(Out& out) { Item handedOut(std::exchange(out, nullptr)); }
};

// One connection of a connection point: the sink, held for as long as it is connected, and its cookie.
struct Connection {
  ComPtr<IUnknown> sink;
  DWORD cookie;
};

// Connections are handed out as CONNECTDATA, with a further reference on the sink.
struct ConnectionItems {
  using Item = Connection;
  using Out = CONNECTDATA;
  static HRESULT CopyOut(const Item& item, Out* out) {
    out->pUnk = ComPtr<IUnknown>(item.sink).Detach();
    out->dwCookie = item.cookie;
    return S_OK;
  }
  static void FreeOut(Out& out) { ComPtr<IUnknown> handedOut(std::exchange(out.pUnk, nullptr)); }
};

// A COM enumerator over a snapshot of items, described by Items (see ReferencedItems).
template <typename Enum, const IID& EnumIid, typename Items>
class ComEnum : public Enum {
 public:
  using Item = typename Items::Item;
  using Out = typename Items::Out;

  explicit ComEnum(std::vector<Item> items, size_t next = 0) : items_(std::move(items)), next_(next) {}
  ComEnum(const ComEnum&) = delete;
  ComEnum& operator=(const ComEnum&) = delete;
  virtual ~ComEnum() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == EnumIid) {
      *out = static_cast<Enum*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // A failed copy takes back what this call handed out and reports that nothing was fetched.
  STDMETHODIMP Next(ULONG count, Out* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && next_ < items_.size(); ++done, ++next_) {
      const HRESULT hr = Items::CopyOut(items_[next_], &out[done]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < done; ++i) Items::FreeOut(out[i]);
        if (fetched) *fetched = 0;
        return hr;
      }
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = items_.size() - next_;
    next_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Enum** out) override {
    if (!out) return E_POINTER;
    try {
      *out = new ComEnum(items_, next_);
      return S_OK;
    } catch (const std::bad_alloc&) {
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
  }

 private:
  std::vector<Item> items_;
  size_t next_;
  LONG refs_ = 1;
};

using ConnectionPointEnum =
    ComEnum<IEnumConnectionPoints, IID_IEnumConnectionPoints, ReferencedItems<IConnectionPoint>>;
using ConnectionEnum = ComEnum<IEnumConnections, IID_IEnumConnections, ConnectionItems>;

}  // namespace jk
