// The enumerator of a node object's _NewEnum (For Each in VBScript and VBA, new Enumerator in
// JScript): over an object, its members' names, as a dictionary yields its keys; over any other
// node, its members as Item hands them out, as a collection yields its items. It holds one
// reference on the node and reads the list items in runs (NodeMembers::Run), one library call a run
// rather than a few a member. A live enumerator locks the module.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "core/node_ref.h"
#include "model/node_members.h"

namespace jk {

class CNodeEnumerator final : public IEnumVARIANT, private NodeObjectMaker {
 public:
  // Takes over the reference on node; next is the position of the next member. Throws std::bad_alloc.
  CNodeEnumerator(NodeRef node, bool names, std::int32_t next = 0);
  ~CNodeEnumerator();
  CNodeEnumerator(const CNodeEnumerator&) = delete;
  CNodeEnumerator& operator=(const CNodeEnumerator&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Each VARIANT of out is initialised here and filled; a failure frees what this call handed out.
  STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumVARIANT** out) override;

 private:
  HRESULT MakeNodeObject(NodeRef node, VARIANT* out) override;
  HRESULT MakeEnumerator(NodeRef node, bool names, VARIANT* out) override;

  NodeMembers members_{*this};
  NodeMembers::Run run_;
  const bool names_;
  std::int32_t next_;
  LONG refs_ = 1;
};

}  // namespace jk
