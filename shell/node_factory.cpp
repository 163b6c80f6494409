// The node object's class object: it creates CJkVariantNode objects and registers the class, safe
// for scripting and for initialising, with the control's type library.
#include "framework/control_module.h"
#include "framework/registry.h"
#include "shell/guids.h"
#include "shell/jkvariant_node.h"

namespace jk {
namespace {

constexpr wchar_t kTypeName[] = L"JkVariant Node Object";
constexpr GUID kCategories[] = {kCatidSafeForScripting, kCatidSafeForInitializing};

}  // namespace

CJkVariantNode::CJkVariantNodeFactory CJkVariantNode::factory;

CJkVariantNode::CJkVariantNodeFactory::CJkVariantNodeFactory()
    : COleObjectFactory(CLSID_JkVariantNode, &CJkVariantNode::CreateObject, kNodeProgId, FALSE) {}

BOOL CJkVariantNode::CJkVariantNodeFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(ClassID(), ProgID());
  const COleControlModule* module = COleControlModule::Current();
  if (!module) return FALSE;
  return AfxOleRegisterAutomationClass(module->Instance(), ClassID(), ProgID(), kTypeName,
                                       afxRegApartmentThreading, kCategories, LIBID_JKVARIANT_OCXLib,
                                       kTypeLibMajor, kTypeLibMinor);
}

}  // namespace jk
