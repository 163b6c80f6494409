// Persistence of a control through DoPropExchange: IPersistStreamInit, IPersistPropertyBag and
// IPersistStorage (a stream "Contents" inside the storage). IsDirty reports the modified flag; a
// load, an InitNew and a save that clears dirt leave the control unmodified.
#include "framework/ole_control.h"

namespace jk {
namespace {

// The storage overloads of Load and Save share this name; changing it makes controls in existing
// storages unloadable.
constexpr wchar_t kContentsStream[] = L"Contents";

}  // namespace

BOOL COleControl::ExchangeVersion(CPropExchange* px, DWORD defaultVersion, BOOL convert) {
  // A plain save writes back the version last loaded, so data keeps its stamp; a load, a reset or
  // convert starts from defaultVersion. With loadedVersion_ 1 and defaultVersion 2, saving writes
  // 1, or 2 when convert is set.
  LONG version = static_cast<LONG>(px->IsLoading() || convert ? defaultVersion : loadedVersion_);
  if (!px->ExchangeLong(L"_Version", &version, static_cast<LONG>(defaultVersion))) return FALSE;
  if (px->IsLoading()) loadedVersion_ = static_cast<DWORD>(version);
  px->SetVersion(static_cast<DWORD>(version));
  return TRUE;
}

void COleControl::DoPropExchange(CPropExchange* px) {
  // The extent: a reset keeps the current one.
  LONG cx = extent_.cx;
  LONG cy = extent_.cy;
  // Reading into locals keeps extent_ whole: if a stream ends after _ExtentX, neither side
  // changes. Streams ignore the names, so this order is part of their format.
  if (px->ExchangeLong(L"_ExtentX", &cx, extent_.cx) && px->ExchangeLong(L"_ExtentY", &cy, extent_.cy) &&
      px->IsLoading()) {
    extent_ = {cx, cy};
  }
}

void COleControl::OnResetState() {
  CResetPropExchange px;
  DoPropExchange(&px);
}

HRESULT COleControl::LoadFrom(CPropExchange& px) {
  try {
    DoPropExchange(&px);
  } catch (...) {
    return E_FAIL;
  }
  // DoPropExchange returns nothing, so a failure of the medium shows only here. Properties set
  // before it keep their new values, and the modified flag is not cleared.
  if (FAILED(px.Result())) return px.Result();
  SetModifiedFlag(FALSE);
  InvalidateControl();
  return S_OK;
}

HRESULT COleControl::SaveTo(CPropExchange& px, BOOL clearDirty) {
  try {
    DoPropExchange(&px);
  } catch (...) {
    return E_FAIL;
  }
  if (FAILED(px.Result())) return px.Result();
  // Reached only when no write failed, so a failed save leaves a modified control dirty.
  if (clearDirty) SetModifiedFlag(FALSE);
  return S_OK;
}

STDMETHODIMP COleControl::IsDirty() {
  return modified_ ? S_OK : S_FALSE;
}

STDMETHODIMP COleControl::InitNew() {
  try {
    OnResetState();
  } catch (...) {
    return E_FAIL;
  }
  SetModifiedFlag(FALSE);
  return S_OK;
}

STDMETHODIMP COleControl::Load(LPSTREAM stream) {
  if (!stream) return E_POINTER;
  CStreamPropExchange px(stream, true);
  return LoadFrom(px);
}

STDMETHODIMP COleControl::Save(LPSTREAM stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  CStreamPropExchange px(stream, false);
  return SaveTo(px, clearDirty);
}

STDMETHODIMP COleControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // Measured by saving into a stream in memory.
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
  if (FAILED(hr)) return hr;
  const bool wasModified = modified_;
  CStreamPropExchange px(stream.Get(), false);
  hr = SaveTo(px, FALSE);
  // Restored before the failure check, so measuring leaves the flag alone even if DoPropExchange
  // sets it.
  modified_ = wasModified;
  if (FAILED(hr)) return hr;
  LARGE_INTEGER zero{};
  // Moving by zero from the current position reports the offset after the last write: the two
  // extent words alone give 8.
  return stream->Seek(zero, STREAM_SEEK_CUR, size);
}

STDMETHODIMP COleControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  CPropBagPropExchange px(bag, log, true);
  return LoadFrom(px);
}

STDMETHODIMP COleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  CPropBagPropExchange px(bag, nullptr, false);
  return SaveTo(px, clearDirty);
}

STDMETHODIMP COleControl::InitNew(IStorage* storage) {
  if (!storage) return E_POINTER;
  return InitNew();
}

STDMETHODIMP COleControl::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr =
      storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  return Load(stream.Get());
}

STDMETHODIMP COleControl::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  // STGM_CREATE replaces an earlier stream of that name, so no old bytes remain behind a shorter
  // save.
  HRESULT hr = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     0, stream.Put());
  if (FAILED(hr)) return hr;
  return Save(stream.Get(), TRUE);
}

STDMETHODIMP COleControl::SaveCompleted(IStorage*) {
  return S_OK;
}

// Load and Save use the storage only within the call and keep no pointer to it, so there is
// nothing to release.
STDMETHODIMP COleControl::HandsOffStorage() {
  return S_OK;
}

}  // namespace jk
