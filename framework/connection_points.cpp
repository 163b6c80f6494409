// IConnectionPointContainer of a control, with the one connection point of its event interface.
#include <new>
#include <utility>

#include "framework/com_enum.h"
#include "framework/connection_point.h"
#include "framework/ole_control.h"

namespace jk {

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IUnknown> held;
  if (FAILED(sink->QueryInterface(iid_, held.PutVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, held.PutVoid())))
    return CONNECT_E_CANNOTCONNECT;
  try {
    sinks_.push_back(Connection{std::move(held), nextCookie_});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      // Out of the list before the sink goes: its release may call back into the point.
      ComPtr<IUnknown> sink = std::move(it->sink);
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  try {
    *connections = new ConnectionEnum(sinks_);
    return S_OK;
  } catch (const std::bad_alloc&) {
    *connections = nullptr;
    return E_OUTOFMEMORY;
  }
}

CConnectionPoint* COleControl::EventPoint() {
  if (!eventIid_) return nullptr;
  if (!eventPoint_)
    eventPoint_ = std::make_unique<CConnectionPoint>(GetControllingUnknown(), this, *eventIid_);
  return eventPoint_.get();
}

STDMETHODIMP COleControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  try {
    std::vector<ComPtr<IConnectionPoint>> all;
    if (CConnectionPoint* point = EventPoint()) all.push_back(ComPtr<IConnectionPoint>::Share(point));
    *points = new ConnectionPointEnum(std::move(all));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP COleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  try {
    CConnectionPoint* events = EventPoint();
    if (!events || events->Interface() != iid) return CONNECT_E_NOCONNECTION;
    events->AddRef();
    *point = events;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP COleControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  ULONG count = 0;
  const CLSID* ids = GetPropPageIDs(&count);
  if (count == 0) return S_OK;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) pages->pElems[i] = ids[i];
  pages->cElems = count;
  return S_OK;
}

}  // namespace jk
