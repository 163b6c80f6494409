// The identity that every COM object of the framework shares: its own (inner, non-delegating)
// IUnknown, which holds the reference count, and the controlling unknown to which the IUnknown
// methods of each of its interfaces delegate: the outer object when it is aggregated, its own
// IUnknown otherwise.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace jk {

class CAggregatable {
 public:
  CAggregatable(const CAggregatable&) = delete;
  CAggregatable& operator=(const CAggregatable&) = delete;

  // The object's own IUnknown: what a class factory hands out, and what an outer object holds.
  // The object starts with one reference on it, owned by whoever constructed it.
  IUnknown* GetInnerUnknown() { return &inner_; }
  IUnknown* GetControllingUnknown() { return outer_; }

 protected:
  // outer: the controlling unknown of an aggregate, or null.
  explicit CAggregatable(IUnknown* outer) : inner_(*this), outer_(outer ? outer : &inner_) {}
  virtual ~CAggregatable() = default;

  // The object's interface for iid (never asked for IID_IUnknown), without a reference added;
  // null when it has none.
  virtual IUnknown* FindInterface(REFIID iid) = 0;

 private:
  class InnerUnknown : public IUnknown {
   public:
    explicit InnerUnknown(CAggregatable& owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

   private:
    CAggregatable& owner_;
  };

  InnerUnknown inner_;
  IUnknown* outer_;
  LONG references_ = 1;
};

}  // namespace jk
