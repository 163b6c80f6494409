#include "shell/node_enumerator.h"

#include <limits>
#include <new>
#include <utility>

#include "framework/control_module.h"
#include "shell/jkvariant_node.h"

namespace jk {

CNodeEnumerator::CNodeEnumerator(NodeRef node, bool names, std::int32_t next) : names_(names), next_(next) {
  members_.StandFor(std::move(node));
  LockModule();
}

CNodeEnumerator::~CNodeEnumerator() {
  UnlockModule();
}

STDMETHODIMP CNodeEnumerator::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) {
    *out = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CNodeEnumerator::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

STDMETHODIMP_(ULONG) CNodeEnumerator::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP CNodeEnumerator::Next(ULONG count, VARIANT* out, ULONG* fetched) {
  if (!out || (count > 1 && !fetched)) return E_POINTER;
  ULONG done = 0;
  HRESULT hr = S_OK;
  try {
    for (; done < count; ++done) {
      VariantInit(&out[done]);
      if (!members_.EnumeratedMember(next_, names_, &out[done], &hr, &run_)) break;
      if (FAILED(hr)) break;
      ++next_;
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    for (ULONG i = 0; i <= done && i < count; ++i) VariantClear(&out[i]);
    if (fetched) *fetched = 0;
    return hr;
  }
  if (fetched) *fetched = done;
  return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP CNodeEnumerator::Skip(ULONG count) {
  const std::int32_t before = next_;
  const ULONG room = static_cast<ULONG>(std::numeric_limits<std::int32_t>::max() - next_);
  next_ += static_cast<std::int32_t>(count < room ? count : room);
  const std::int32_t members = members_.GetCount();
  if (next_ > members) next_ = members > before ? members : before;
  return next_ - before == static_cast<std::int32_t>(count) ? S_OK : S_FALSE;
}

STDMETHODIMP CNodeEnumerator::Reset() {
  next_ = 0;
  run_.items.Release();  // the next run is fetched anew
  return S_OK;
}

STDMETHODIMP CNodeEnumerator::Clone(IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  NodeRef node = members_.SharedNode();
  if (!node) return E_FAIL;
  try {
    *out = new CNodeEnumerator(std::move(node), names_, next_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CNodeEnumerator::MakeNodeObject(NodeRef node, VARIANT* out) {
  return CJkVariantNode::Wrap(std::move(node), out);
}

HRESULT CNodeEnumerator::MakeEnumerator(NodeRef node, bool names, VARIANT* out) {
  return CJkVariantNode::Enumerate(std::move(node), names, out);
}

}  // namespace jk
