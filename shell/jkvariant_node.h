// CJkVariantNode: one node of a tree as an object, the module's third class beside the control and
// the text object. It has no window and no persistence: an automation object with the dispatch
// interface _DJkVariantNode, safe for scripting (it never touches a file). It holds one reference to
// its node; its members (NodeMembers) read and write the node's members by name or by position, and
// a member that holds members comes back as a further node object. Objects of one node, and
// controls that share it through tokens, see each other's changes.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <utility>

#include "framework/automation_object.h"
#include "framework/object_factory.h"
#include "model/error_slot.h"
#include "model/node_members.h"
#include "shell/object_safety.h"

namespace jk {

class CJkVariantNode : public CAutomationObject, private NodeObjectMaker {
 public:
  // The class object: creates node objects, and registers the class.
  class CJkVariantNodeFactory : public COleObjectFactory {
   public:
    CJkVariantNodeFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CJkVariantNodeFactory factory;

  // The object's own IUnknown, with one reference. Throws std::bad_alloc.
  static IUnknown* CreateObject(IUnknown* outer);

  explicit CJkVariantNode(IUnknown* outer = nullptr);

  // Node objects come and go with every container a script reads: their blocks are pooled.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // A new node object standing for node (it takes the reference over), as VT_DISPATCH into *out;
  // E_OUTOFMEMORY when none can be had.
  static HRESULT Wrap(NodeRef node, VARIANT* out);
  // A new enumerator over the members of node (CNodeEnumerator), as VT_UNKNOWN into *out.
  static HRESULT Enumerate(NodeRef node, bool names, VARIANT* out);

  // The parts that serve the members of _DJkVariantNode.
  NodeMembers& Members() { return members_; }
  ErrorSlot& Errors() { return members_.Errors(); }

 protected:
  DispatchTable GetDispatchMap() const override;
  // The one interface the object adds: IObjectSafety, served by XObjSafe as for the control.
  IUnknown* GetInterfaceHook(REFIID iid) override;
  const wchar_t* GetExceptionSource() const override;

 private:
  // New node objects and enumerators for the members.
  HRESULT MakeNodeObject(NodeRef node, VARIANT* out) override { return Wrap(std::move(node), out); }
  HRESULT MakeEnumerator(NodeRef node, bool names, VARIANT* out) override {
    return Enumerate(std::move(node), names, out);
  }

  NodeMembers members_{*this};
  XObjSafe objSafe_{GetControllingUnknown()};
};

}  // namespace jk
