// The property page's class object: it creates CJkVariantPropPage objects and registers the page
// class (under its CLSID only: the page's ProgID is never written).
#include "framework/control_module.h"
#include "framework/registry.h"
#include "resources/resource_ids.h"
#include "shell/guids.h"
#include "shell/jkvariant_prop_page.h"

namespace jk {

CJkVariantPropPage::CJkVariantPropPageFactory CJkVariantPropPage::factory;

CJkVariantPropPage::CJkVariantPropPageFactory::CJkVariantPropPageFactory()
    : COleObjectFactory(CLSID_JkVariantPropPage, &CJkVariantPropPage::CreateObject, kPropPageProgId, FALSE) {}

BOOL CJkVariantPropPage::CJkVariantPropPageFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(ClassID(), nullptr);
  const COleControlModule* module = COleControlModule::Current();
  if (!module) return FALSE;
  return AfxOleRegisterPropertyPageClass(module->Instance(), ClassID(), IDS_JKVARIANT_PPG);
}

}  // namespace jk
