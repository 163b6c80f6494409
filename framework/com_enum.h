// A COM enumerator (IEnumConnectionPoints, IEnumConnections) over a snapshot of items. It holds a
// reference on every interface pointer of the snapshot; Next hands out further references.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <utility>
#include <vector>

namespace jk {

inline void AddRefItem(IConnectionPoint* p) {
  if (p) p->AddRef();
}
inline void ReleaseItem(IConnectionPoint* p) {
  if (p) p->Release();
}
inline void AddRefItem(const CONNECTDATA& c) {
  if (c.pUnk) c.pUnk->AddRef();
}
inline void ReleaseItem(const CONNECTDATA& c) {
  if (c.pUnk) c.pUnk->Release();
}

template <typename Enum, typename Item, const IID& EnumIid>
class ComEnum : public Enum {
 public:
  // Takes a reference of its own on each item.
  explicit ComEnum(std::vector<Item> items, size_t next = 0) : items_(std::move(items)), next_(next) {
    for (const Item& item : items_) AddRefItem(item);
  }
  ComEnum(const ComEnum&) = delete;
  ComEnum& operator=(const ComEnum&) = delete;
  virtual ~ComEnum() {
    for (const Item& item : items_) ReleaseItem(item);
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

  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && next_ < items_.size(); ++done, ++next_) {
      out[done] = items_[next_];
      AddRefItem(out[done]);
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

using ConnectionPointEnum = ComEnum<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;
using ConnectionEnum = ComEnum<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;

}  // namespace jk
