// The connection point of a control's event interface. It is a part of the control: its references
// are the control's, and it answers the sinks that clients connect for that interface (the sink
// must answer the interface, or IDispatch, which every event interface of a control is).
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <utility>
#include <vector>

#include "framework/com_enum.h"

namespace jk {

class CConnectionPoint : public IConnectionPoint {
 public:
  // owner: the control's controlling unknown; container: its IConnectionPointContainer.
  CConnectionPoint(IUnknown* owner, IConnectionPointContainer* container, const IID& iid)
      : owner_(owner), container_(container), iid_(iid) {}
  CConnectionPoint(const CConnectionPoint&) = delete;
  CConnectionPoint& operator=(const CConnectionPoint&) = delete;
  virtual ~CConnectionPoint() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  const IID& Interface() const { return iid_; }

 private:
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<Connection> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace jk
