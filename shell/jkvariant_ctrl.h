// CJkVariantCtrl: the ActiveX control object. It holds a value kept by the core library jksd7.dll
// through node handles (the root, and a reference inside it), keeps the last error, and offers all
// of it through the dispatch interface _DJkVariantOCX. The value is the model's (model/), whose
// parts serve the members (shell/dispatch_table.cpp); the control gives them the container's user
// mode and the modified flag, and keeps life cycle, appearance and persistence.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/version.h"
#include "framework/gdi_owner.h"
#include "framework/object_factory.h"
#include "framework/ole_control.h"
#include "model/control_root.h"
#include "model/error_slot.h"
#include "model/model_host.h"
#include "model/reference_cursor.h"
#include "shell/object_safety.h"

namespace jk {

class CJkVariantCtrl : public COleControl {
 public:
  // The control's class object: creates controls, and registers the control class.
  class CJkVariantCtrlFactory : public COleObjectFactory {
   public:
    CJkVariantCtrlFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CJkVariantCtrlFactory factory;

  // Makes a control for a class factory: its own IUnknown, with one reference. Throws
  // std::bad_alloc when the control cannot be constructed.
  static IUnknown* CreateObject(IUnknown* outer);

  explicit CJkVariantCtrl(IUnknown* outer = nullptr);

  // The version stamp of the saved state: the module's version word.
  static constexpr DWORD kVersionStamp = kVersionWord;
  // OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_INVISIBLEATRUNTIME |
  // OLEMISC_SETCLIENTSITEFIRST
  static constexpr DWORD kMiscStatus = 0x20491;
  // The extent outside design mode: 32 pixels at 96 pixels per inch, in HIMETRIC.
  static constexpr LONG kRunExtent = 847;

  // The parts of the model that serve the members of the dispatch interface. -----------------------
  // The root with the error slot (the reference cursor stands in its tree).
  ControlRoot& Root() { return root; }
  ReferenceCursor& Cursor() { return cursor; }
  ErrorSlot& Errors() { return root; }

 protected:
  ~CJkVariantCtrl() override;

  DispatchTable GetDispatchMap() const override;
  const wchar_t* GetExceptionSource() const override;
  // The one interface the control adds to the framework's: IObjectSafety, served by XObjSafe.
  IUnknown* GetInterfaceHook(REFIID iid) override;

  // Life cycle, appearance and persistence (shell/jkvariant_ctrl.cpp). ----------------------------
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  CTypeLibCache* GetTypeLibCache() override;
  UINT GetUserTypeNameID() const override;
  DWORD GetMiscStatus() const override;
  const CLSID* GetPropPageIDs(ULONG* count) const override;
  OleVerbTable GetMessageMap() const override;
  // The version stamp, then the framework's base properties; nothing of the node state.
  void DoPropExchange(CPropExchange* px) override;
  // The framework's defaults only: root and reference stay.
  void OnResetState() override;
  // Design mode: bitmap 201 at the top-left corner of bounds, unscaled. User mode: nothing, and a
  // window of the control is hidden.
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  // 32 x 32 pixels of the current device in design mode with a window, 847 x 847 HIMETRIC otherwise.
  BOOL OnSetExtent(SIZEL* size) override;
  DWORD GetControlFlags() const override;

 private:
  // What the model asks of the control: its container's user mode and its modified flag.
  class ControlHost final : public ModelHost {
   public:
    explicit ControlHost(COleControl& control) : control_(control) {}
    BOOL AmbientUserMode() override { return control_.AmbientUserMode(); }
    void SetModifiedFlag(BOOL modified) override { control_.SetModifiedFlag(modified); }

   private:
    COleControl& control_;
  };

  ControlHost host{*this};
  ControlRoot root{host};
  ReferenceCursor cursor{host, root, root.Tree(), root.Tokens()};
  BitmapOwner designBitmap;
  XObjSafe objSafe{GetControllingUnknown()};
};

}  // namespace jk
