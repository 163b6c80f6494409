// IConnectionPointContainer of a control, with the one connection point of its event interface.
#include <new>

#include "framework/com_enum.h"
#include "framework/connection_point.h"
#include "framework/ole_control.h"

namespace jk {

CConnectionPoint::~CConnectionPoint() {
  for (const CONNECTDATA& c : sinks_) c.pUnk->Release();
}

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
  IUnknown* held = nullptr;
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&held))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held))))
    return CONNECT_E_CANNOTCONNECT;
  try {
    sinks_.push_back(CONNECTDATA{held, nextCookie_});
  } catch (const std::bad_alloc&) {
    held->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->dwCookie == cookie) {
      IUnknown* sink = it->pUnk;
      sinks_.erase(it);
      sink->Release();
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
    std::vector<IConnectionPoint*> all;
    if (CConnectionPoint* point = EventPoint()) all.push_back(point);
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
