// CJkVariantText: the value as JSON text, the module's second class beside the control. It has no
// window and no persistence: an automation object with the dispatch interface _DJkVariantText, safe
// for scripting (it never touches a file; scripts do their own file work). Its members are served by
// TextExchange, which reaches the library through the typed client and hands trees to controls by
// tokens only, and by TextExchange's error slot (shell/text_dispatch_table.cpp).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "framework/automation_object.h"
#include "framework/object_factory.h"
#include "model/error_slot.h"
#include "model/text_exchange.h"
#include "shell/object_safety.h"

namespace jk {

class CJkVariantText : public CAutomationObject {
 public:
  // The class object: creates text objects, and registers the class.
  class CJkVariantTextFactory : public COleObjectFactory {
   public:
    CJkVariantTextFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CJkVariantTextFactory factory;

  // The object's own IUnknown, with one reference. Throws std::bad_alloc.
  static IUnknown* CreateObject(IUnknown* outer);

  explicit CJkVariantText(IUnknown* outer = nullptr);

  // The parts that serve the members of _DJkVariantText.
  TextExchange& Exchange() { return exchange_; }
  ErrorSlot& Errors() { return exchange_.Errors(); }

 protected:
  DispatchTable GetDispatchMap() const override;
  // The one interface the object adds: IObjectSafety, served by XObjSafe as for the control.
  IUnknown* GetInterfaceHook(REFIID iid) override;
  const wchar_t* GetExceptionSource() const override;

 private:
  TextExchange exchange_;
  XObjSafe objSafe_{GetControllingUnknown()};
};

}  // namespace jk
