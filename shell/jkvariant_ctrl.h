// CJkVariantCtrl: the ActiveX control object. It holds a value kept by the core library jksd7.dll
// through node handles (the root, and a reference inside it), keeps the last error, and offers all
// of it through the dispatch interface _DJkVariantOCX. The value is the model's (model/); the
// control gives it the container's user mode and the modified flag, and forwards each member.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "base/version.h"
#include "framework/gdi_owner.h"
#include "framework/object_factory.h"
#include "framework/ole_control.h"
#include "model/control_root.h"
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

  // The model's root with the error slot (the reference cursor stands in its tree).
  ControlRoot& Root() { return root; }

  // The members of the dispatch interface, each handled by the model.
  // Root scalar properties. -----------------------------------------------------------------------
  std::int32_t GetInt() { return root.GetInt(); }
  void SetInt(std::int32_t value) { root.SetInt(value); }
  std::int64_t GetInt64() { return root.GetInt64(); }
  void SetInt64(std::int64_t value) { root.SetInt64(value); }
  double GetDouble() { return root.GetDouble(); }
  void SetDouble(double value) { root.SetDouble(value); }
  BSTR GetString() { return root.GetString(); }
  void SetString(const char* text) { root.SetString(text); }
  std::int32_t GetId() { return root.GetId(); }
  void SetId(std::int32_t id) { root.SetId(id); }
  std::int32_t GetType() { return root.GetType(); }
  std::int32_t GetSize() { return root.GetSize(); }
  std::int32_t GetNItems() { return root.GetNItems(); }
  std::int32_t GetNChildren() { return root.GetNChildren(); }

  // Error members. ----------------------------------------------------------------------------------
  BOOL GetError(std::int32_t* errcode, BSTR* errmsg) { return root.GetError(errcode, errmsg); }
  BSTR GetErrorString() { return root.GetErrorString(); }
  std::int32_t GetErrorCode() { return root.GetErrorCode(); }

  // Dates. --------------------------------------------------------------------------------------------
  double GetDate() { return root.GetDate(); }
  void SetDate(double value) { root.SetDate(value); }
  double GetRefDate() { return cursor.GetRefDate(); }
  void SetRefDate(double value) { cursor.SetRefDate(value); }

  // The reference cursor. ---------------------------------------------------------------------------
  BOOL SetRefPath(const char* path) { return cursor.SetRefPath(path); }
  BOOL RefMoveUp() { return cursor.RefMoveUp(); }
  BOOL RefMoveDown(const char* pathAddition) { return cursor.RefMoveDown(pathAddition); }
  BOOL RefMoveNext() { return cursor.RefMoveNext(); }
  BOOL RefMovePrevious() { return cursor.RefMovePrevious(); }

  // Scalars at the reference. -------------------------------------------------------------------------
  std::int32_t GetRefInt() { return cursor.GetRefInt(); }
  void SetRefInt(std::int32_t value) { cursor.SetRefInt(value); }
  std::int64_t GetRefInt64() { return cursor.GetRefInt64(); }
  void SetRefInt64(std::int64_t value) { cursor.SetRefInt64(value); }
  double GetRefDouble() { return cursor.GetRefDouble(); }
  void SetRefDouble(double value) { cursor.SetRefDouble(value); }
  BSTR GetRefString() { return cursor.GetRefString(); }
  void SetRefString(const char* text) { cursor.SetRefString(text); }
  std::int32_t GetRefId() { return cursor.GetRefId(); }
  void SetRefId(std::int32_t id) { cursor.SetRefId(id); }
  std::int32_t GetRefType() { return cursor.GetRefType(); }
  std::int32_t GetRefSize() { return cursor.GetRefSize(); }
  std::int32_t GetRefNItems() { return cursor.GetRefNItems(); }
  std::int32_t GetRefNChildren() { return cursor.GetRefNChildren(); }

  // Children and list items. ----------------------------------------------------------------------------
  BOOL CreateList() { return root.CreateList(); }
  BOOL RefCreateList() { return cursor.RefCreateList(); }
  BOOL AddChild(std::int32_t ix) { return root.AddChild(ix); }
  BOOL RefAddChild(std::int32_t ix) { return cursor.RefAddChild(ix); }
  BOOL AddListItem(std::int32_t ix) { return root.AddListItem(ix); }
  BOOL RefAddListItem(std::int32_t ix) { return cursor.RefAddListItem(ix); }
  BOOL RemoveChild(std::int32_t ix) { return root.RemoveChild(ix); }
  BOOL RefRemoveChild(std::int32_t ix) { return cursor.RefRemoveChild(ix); }
  BOOL RemoveListItem(std::int32_t ix) { return root.RemoveListItem(ix); }
  BOOL RefRemoveListItem(std::int32_t ix) { return cursor.RefRemoveListItem(ix); }

  // Whole values. -----------------------------------------------------------------------------------------
  // The getters fill result (emptied by the caller) and fail only for lack of memory.
  HRESULT GetVariant(VARIANT* result) { return root.GetVariant(result); }
  void SetVariant(const VARIANT& newValue) { root.SetVariant(newValue); }
  HRESULT GetRefVariant(VARIANT* result) { return cursor.GetRefVariant(result); }
  void SetRefVariant(const VARIANT& newValue) { cursor.SetRefVariant(newValue); }
  BOOL SetArray(const char* type, const VARIANT& newValue) { return root.SetArray(type, newValue); }
  BOOL SetRefArray(const char* type, const VARIANT& newValue) { return cursor.SetRefArray(type, newValue); }

  // Token exchange. ---------------------------------------------------------------------------------------
  std::int32_t GetJkvar() { return root.GetJkvar(); }
  void SetJkvar(std::int32_t token) { root.SetJkvar(token); }
  std::int32_t GetRefJkvar() { return cursor.GetRefJkvar(); }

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
  ReferenceCursor cursor{host, root};
  BitmapOwner designBitmap;
  XObjSafe objSafe{GetControllingUnknown()};
};

}  // namespace jk
