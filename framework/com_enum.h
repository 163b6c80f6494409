// COM enumerators over a snapshot of items: the connection enumerators (IEnumConnectionPoints,
// IEnumConnections), which hold a reference on every interface pointer of the snapshot and hand out
// further references, and any other that says how its items are kept and handed out.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <utility>
#include <vector>

namespace jk {

// What an enumerator keeps and what it hands out. It holds each kept Item while it lives (Hold,
// Drop); Next hands each out as an Out made by CopyOut, which may fail, and undone by FreeOut.
// Interface items (the connection enumerators) are handed out as they are kept, with a further
// reference.
template <typename ItemType>
struct ReferencedItems {
  using Item = ItemType;
  using Out = ItemType;
  static void Hold(const Item& item) { AddRefOf(item); }
  static void Drop(const Item& item) { ReleaseOf(item); }
  static HRESULT CopyOut(const Item& item, Out* out) {
    *out = item;
    AddRefOf(item);
    return S_OK;
  }
  static void FreeOut(Out& out) { ReleaseOf(out); }

 private:
  static void AddRefOf(IUnknown* p) {
    if (p) p->AddRef();
  }
  static void ReleaseOf(IUnknown* p) {
    if (p) p->Release();
  }
  static void AddRefOf(const CONNECTDATA& c) { AddRefOf(c.pUnk); }
  static void ReleaseOf(const CONNECTDATA& c) { ReleaseOf(c.pUnk); }
};

// A COM enumerator over a snapshot of items, described by Items (see ReferencedItems).
template <typename Enum, const IID& EnumIid, typename Items>
class ComEnum : public Enum {
 public:
  using Item = typename Items::Item;
  using Out = typename Items::Out;

  // Holds each item for as long as the enumerator lives.
  explicit ComEnum(std::vector<Item> items, size_t next = 0) : items_(std::move(items)), next_(next) {
    for (const Item& item : items_) Items::Hold(item);
  }
  ComEnum(const ComEnum&) = delete;
  ComEnum& operator=(const ComEnum&) = delete;
  virtual ~ComEnum() {
    for (const Item& item : items_) Items::Drop(item);
  }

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
    ComEnum<IEnumConnectionPoints, IID_IEnumConnectionPoints, ReferencedItems<IConnectionPoint*>>;
using ConnectionEnum = ComEnum<IEnumConnections, IID_IEnumConnections, ReferencedItems<CONNECTDATA>>;

}  // namespace jk
