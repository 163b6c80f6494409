// CJkVariantText: the value as JSON text, the module's second class beside the control. It has no
// window and no persistence: an automation object with the dispatch interface _DJkVariantText, safe
// for scripting (it never touches a file; scripts do their own file work). Its members forward to
// TextExchange, which reaches the library through the typed client and hands trees to controls by
// tokens only.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string_view>

#include "framework/automation_object.h"
#include "framework/object_factory.h"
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

  // The members of _DJkVariantText (shell/text_dispatch_table.cpp).
  BSTR ToJson(std::int32_t token, std::int32_t indent) { return exchange_.ToJson(token, indent); }
  std::int32_t FromJson(std::u16string_view text) { return exchange_.FromJson(text); }
  std::int32_t GetErrorCode() { return exchange_.ErrorCode(); }
  BSTR GetErrorString() { return exchange_.ErrorString(); }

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
