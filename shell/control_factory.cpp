// The control's class object: it creates CJkVariantCtrl objects and registers the control class.
#include "framework/control_module.h"
#include "framework/registry.h"
#include "resources/resource_ids.h"
#include "shell/guids.h"
#include "shell/jkvariant_ctrl.h"

namespace jk {

CJkVariantCtrl::CJkVariantCtrlFactory CJkVariantCtrl::factory;

CJkVariantCtrl::CJkVariantCtrlFactory::CJkVariantCtrlFactory()
    : COleObjectFactory(CLSID_JkVariantCtrl, &CJkVariantCtrl::CreateObject, kControlProgId, FALSE) {}

BOOL CJkVariantCtrl::CJkVariantCtrlFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(ClassID(), ProgID());
  const COleControlModule* module = COleControlModule::Current();
  if (!module) return FALSE;
  return AfxOleRegisterControlClass(module->Instance(), ClassID(), ProgID(), IDS_JKVARIANT, IDB_JKVARIANT,
                                    afxRegApartmentThreading, kMiscStatus, LIBID_JKVARIANT_OCXLib,
                                    kTypeLibMajor, kTypeLibMinor);
}

}  // namespace jk
