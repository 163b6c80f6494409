// The text object's class object: it creates CJkVariantText objects and registers the class, safe
// for scripting and for initialising, with the control's type library.
#include "framework/control_module.h"
#include "framework/registry.h"
#include "shell/guids.h"
#include "shell/jkvariant_text.h"

namespace jk {
namespace {

constexpr wchar_t kTypeName[] = L"JkVariant Text Object";
constexpr GUID kCategories[] = {kCatidSafeForScripting, kCatidSafeForInitializing};

}  // namespace

CJkVariantText::CJkVariantTextFactory CJkVariantText::factory;

CJkVariantText::CJkVariantTextFactory::CJkVariantTextFactory()
    : COleObjectFactory(CLSID_JkVariantText, &CJkVariantText::CreateObject, kTextProgId, FALSE) {}

BOOL CJkVariantText::CJkVariantTextFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(ClassID(), ProgID());
  const COleControlModule* module = COleControlModule::Current();
  if (!module) return FALSE;
  return AfxOleRegisterAutomationClass(module->Instance(), ClassID(), ProgID(), kTypeName,
                                       afxRegApartmentThreading, kCategories, LIBID_JKVARIANT_OCXLib,
                                       kTypeLibMajor, kTypeLibMinor);
}

}  // namespace jk
