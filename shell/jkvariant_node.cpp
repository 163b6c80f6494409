#include "shell/jkvariant_node.h"

#include <new>
#include <utility>

#include "framework/block_pool.h"
#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "shell/node_enumerator.h"
#include "shell/node_dispatch_table.h"

namespace jk {
namespace {

CTypeLibCache& TypeLib() {
  static CTypeLibCache cache(LIBID_JKVARIANT_OCXLib, kTypeLibMajor, kTypeLibMinor);
  return cache;
}

// Enough for the objects a script holds at once in a walk down a document and along its records.
constexpr std::size_t kKeptNodeObjects = 64;

using NodeObjectPool = BlockPool<sizeof(CJkVariantNode), kKeptNodeObjects>;

NodeObjectPool& NodeObjects() {
  static NodeObjectPool pool;
  return pool;
}

}  // namespace

void* CJkVariantNode::operator new(std::size_t size) {
  return NodeObjects().Take(size);
}

void CJkVariantNode::operator delete(void* block, std::size_t size) noexcept {
  NodeObjects().Give(block, size);
}

CJkVariantNode::CJkVariantNode(IUnknown* outer)
    : CAutomationObject(outer, DIID__DJkVariantNode, CLSID_JkVariantNode, TypeLib()) {}

IUnknown* CJkVariantNode::CreateObject(IUnknown* outer) {
  return (new CJkVariantNode(outer))->GetInnerUnknown();
}

HRESULT CJkVariantNode::Wrap(NodeRef node, VARIANT* out) {
  CJkVariantNode* made = nullptr;
  try {
    made = new CJkVariantNode();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const ComPtr<IUnknown> inner(made->GetInnerUnknown());  // its one reference, given back here
  made->members_.StandFor(std::move(node));
  made->AddRef();
  V_VT(out) = VT_DISPATCH;
  V_DISPATCH(out) = static_cast<IDispatch*>(made);
  return S_OK;
}

HRESULT CJkVariantNode::Enumerate(NodeRef node, bool names, VARIANT* out) {
  try {
    V_UNKNOWN(out) = new CNodeEnumerator(std::move(node), names);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  V_VT(out) = VT_UNKNOWN;
  return S_OK;
}

DispatchTable CJkVariantNode::GetDispatchMap() const {
  return JkVariantNodeDispatchTable();
}

IUnknown* CJkVariantNode::GetInterfaceHook(REFIID iid) {
  if (iid == IID_IObjectSafety) return &objSafe_;
  return nullptr;
}

const wchar_t* CJkVariantNode::GetExceptionSource() const {
  return L"JKVARIANTOCX.JkVariantNode.1";
}

}  // namespace jk
