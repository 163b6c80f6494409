// CJkVariantCtrl: the ActiveX control object. It holds a value kept by the core library jksd7.dll
// through node handles (the root, and a reference inside it), keeps the last error, and offers all
// of it through the dispatch interface _DJkVariantOCX.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>

#include "convert/convert_fault.h"
#include "core/core_client.h"
#include "core/node_ref.h"
#include "base/protocol.h"
#include "base/version.h"
#include "framework/critical_section.h"
#include "framework/gdi_owner.h"
#include "framework/object_factory.h"
#include "framework/ole_control.h"
#include "model/ref_trail.h"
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

  static constexpr std::size_t kErrorTextSize = 512;
  // The version stamp of the saved state: the module's version word.
  static constexpr DWORD kVersionStamp = kVersionWord;
  // OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_INVISIBLEATRUNTIME |
  // OLEMISC_SETCLIENTSITEFIRST
  static constexpr DWORD kMiscStatus = 0x20491;
  // The extent outside design mode: 32 pixels at 96 pixels per inch, in HIMETRIC.
  static constexpr LONG kRunExtent = 847;

  // Control state procedures (model/control_state.cpp). ------------------------------------------
  // Makes node (whose reference the control takes over) the root and the reference, empties the
  // path, and marks the control modified. Takes nodeLock.
  void ReplaceRoot(NodeRef node);
  // The same replacement without the lock and without marking the control modified; the caller
  // holds nodeLock.
  void AttachRoot(NodeRef node);
  // Moves the reference to node (whose reference the control takes over) with the given path,
  // keeping the ownership rule: the old reference is released when it differs from the root, and a
  // new one equal to the root is released at once. Nothing is known of the path's prefixes then.
  void MoveReference(NodeRef node, const char* path);
  // Copies the core library's last error into the error slot.
  void RecordLastError();
  // Sets the error slot to code (22 unless told) and text (cut to 511 bytes) without calling the
  // core library.
  void SetLocalError(const char* text, std::int32_t code = JK_EINVAL);
  // The error slot as the conversions report to it (model/convert_faults.cpp).
  const FaultSink& Faults() const { return faults; }

  NodeHandle RootNode() const { return rootNode.Get(); }
  // The reference's node: its own when it has one, else the root's.
  NodeHandle RefNode() const { return refNode ? refNode.Get() : rootNode.Get(); }
  const std::string& RefPath() const { return refPath; }
  std::int32_t NodeId() const { return nodeId; }
  std::int32_t ErrorCode() const { return errorCode; }
  const char* ErrorText() const { return errorText; }

  // Root scalar properties (model/scalar_members.cpp). -------------------------------------------
  std::int32_t GetInt();
  void SetInt(std::int32_t value);
  std::int64_t GetInt64();
  void SetInt64(std::int64_t value);
  double GetDouble();
  void SetDouble(double value);
  BSTR GetString();
  void SetString(const char* text);
  std::int32_t GetId();
  void SetId(std::int32_t id);
  std::int32_t GetType();
  std::int32_t GetSize();
  std::int32_t GetNItems();
  std::int32_t GetNChildren();

  // Error members (model/error_members.cpp). -----------------------------------------------------
  BOOL GetError(std::int32_t* errcode, BSTR* errmsg);
  BSTR GetErrorString();
  std::int32_t GetErrorCode();

  // Dates (model/date_members.cpp). ---------------------------------------------------------------
  double GetDate();
  void SetDate(double value);
  double GetRefDate();
  void SetRefDate(double value);

  // The reference cursor (model/reference_cursor.cpp). -------------------------------------------
  BOOL SetRefPath(const char* path);
  BOOL RefMoveUp();
  BOOL RefMoveDown(const char* pathAddition);
  BOOL RefMoveNext();
  BOOL RefMovePrevious();

  // Scalars at the reference (model/scalar_members.cpp). -----------------------------------------
  // Assigns a value to the reference node in place, keeping its id (asked for first); marks the
  // control modified on success, records the error on failure. (model/value_store.cpp)
  BOOL AssignAtReference(std::int32_t type, std::int32_t size, std::int32_t count, const void* data);
  std::int32_t GetRefInt();
  void SetRefInt(std::int32_t value);
  std::int64_t GetRefInt64();
  void SetRefInt64(std::int64_t value);
  double GetRefDouble();
  void SetRefDouble(double value);
  BSTR GetRefString();
  void SetRefString(const char* text);
  std::int32_t GetRefId();
  void SetRefId(std::int32_t id);
  std::int32_t GetRefType();
  std::int32_t GetRefSize();
  std::int32_t GetRefNItems();
  std::int32_t GetRefNChildren();

  // Children and list items (model/children_items.cpp). ------------------------------------------
  BOOL CreateList();
  BOOL RefCreateList();
  BOOL AddChild(std::int32_t ix);
  BOOL RefAddChild(std::int32_t ix);
  BOOL AddListItem(std::int32_t ix);
  BOOL RefAddListItem(std::int32_t ix);
  BOOL RemoveChild(std::int32_t ix);
  BOOL RefRemoveChild(std::int32_t ix);
  BOOL RemoveListItem(std::int32_t ix);
  BOOL RefRemoveListItem(std::int32_t ix);

  // Whole values (model/variant_members.cpp). ----------------------------------------------------
  // The getters fill result (emptied by the caller) and fail only for lack of memory.
  HRESULT GetVariant(VARIANT* result);
  void SetVariant(const VARIANT& newValue);
  HRESULT GetRefVariant(VARIANT* result);
  void SetRefVariant(const VARIANT& newValue);
  BOOL SetArray(const char* type, const VARIANT& newValue);
  BOOL SetRefArray(const char* type, const VARIANT& newValue);

  // Token exchange (model/token_exchange.cpp). ---------------------------------------------------
  std::int32_t GetJkvar();
  void SetJkvar(std::int32_t token);
  std::int32_t GetRefJkvar();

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
  // The two places a member acts on: every root member and its Ref twin share one implementation
  // with the place as a parameter.
  enum class Target { kRoot, kReference };
  NodeHandle Node(Target target) const { return target == Target::kRoot ? RootNode() : RefNode(); }

  // Queries (model/node_queries.cpp). -------------------------------------------------------------
  // What the core library tells of node; nullopt (after recording the error) when it refuses, or
  // when node is null (without calling the core library).
  std::optional<core::NodeInfo> Describe(NodeHandle node);
  // One field of the description of target's node; 0 without a node or when refused (recorded).
  std::int32_t Described(Target target, std::int32_t core::NodeInfo::*field);
  // target's node read as a signed integer of sizeof(T) bytes; 0 for a null handle (no call) or
  // when the library refuses (recorded). T is std::int32_t or std::int64_t.
  template <typename T>
  T ReadInteger(Target target);
  // The id a value stored at target gets: nodeId for a new root; at the reference, its node's own
  // id (asked of the library), 0 without a node (whose assignment the library then refuses).
  // nullopt when the library cannot describe the node (recorded).
  std::optional<std::int32_t> IdAt(Target target);

  // Stores (model/value_store.cpp). ---------------------------------------------------------------
  // Stores a value with id at target: a new root (OP_NODE_CREATE, then ReplaceRoot) or in place at
  // the reference (OP_NODE_ASSIGN, then marked modified). On refusal records the error and changes
  // nothing.
  BOOL Store(Target target, std::int32_t id, const core::ValueShape& shape, const void* data);
  // IdAt, then Store.
  BOOL Put(Target target, const core::ValueShape& shape, const void* data);
  // A property put of one scalar value: nothing in design mode, else Put.
  void PutScalar(Target target, std::int32_t type, std::int32_t size, const void* data);
  // Id and RefId puts: the node's id, and for the root also the id of new roots.
  void PutId(Target target, std::int32_t id);
  // SetArray and SetRefArray: an I4 or U1 array made of newValue, stored at target.
  BOOL PutArray(Target target, const char* type, const VARIANT& newValue);
  // Creates an empty node and inserts it into target's node with insert at ix; gives up its own
  // reference after. (model/children_items.cpp)
  BOOL AddMember(Target target, std::int32_t ix, bool (*insert)(NodeHandle, core::Position, NodeHandle));
  // OP_ITEM_REMOVE at ix of target's node.
  BOOL RemoveMember(Target target, std::int32_t ix);
  // A token for node (0 for none): a new slot carrying TOKEN_MAGIC and the borrowed handle, issued
  // under this control's owner tag.
  std::int32_t IssueToken(NodeHandle node);
  // Ends the tokens this control issued and nobody has redeemed: their borrowed handles would outlive
  // the control's hold on the nodes. Calls nothing when the control issued none.
  void EndIssuedTokens();
  // A tag no other live control has (process-wide counter, 0 skipped).
  static std::int32_t NewTokenOwner();
  // Releases the reference, when it differs from the root, then the root.
  void ReleaseHandles();
  // The reference's node becomes node (whose reference the control takes over), under the ownership
  // rule of MoveReference; the path is the caller's to set.
  void HoldReference(NodeRef node);
  // The moves (model/reference_cursor.cpp). A move's path is refPath's first `length` characters
  // (0, the place of one of its "/", or all of it) followed by `rest` (empty or beginning with "/",
  // unless length is 0). The node it names, and whether the trail may learn it (the epoch known was
  // read before the resolution that found it); an empty node when a resolution failed.
  struct MoveTarget {
    NodeRef node;
    bool learnable;
  };
  MoveTarget ResolveMove(std::size_t length, const std::string& rest);
  // The same from what the trail knows, unconfirmed; fromRoot tells whether it was one resolution of
  // the whole path from the root.
  NodeRef ResolveFromTrail(std::size_t length, const std::string& rest, bool* fromRoot);
  // Resolves the move's path and puts the reference there; records the error and changes nothing
  // when it names no node.
  BOOL FinishMove(std::size_t length, const std::string& rest);
  // RefMoveNext and RefMovePrevious: to the sibling step (+1 or -1) away.
  BOOL MoveToSibling(int step);

  CriticalSection nodeLock;
  NodeRef rootNode;
  std::string refPath;
  // Empty while the reference is the root: the root's own reference covers it.
  NodeRef refNode;
  // The nodes that prefixes of refPath name, for the moves.
  RefTrail refTrail;
  std::int32_t nodeId = 0;
  // The owner tag under which the library keeps this control's unredeemed tokens.
  const std::int32_t tokenOwner;
  bool tokensIssued = false;
  BitmapOwner designBitmap;
  std::int32_t errorCode = 0;
  char errorText[kErrorTextSize];
  XObjSafe objSafe{GetControllingUnknown()};

  class SlotFaults final : public FaultSink {
   public:
    explicit SlotFaults(CJkVariantCtrl& control) : control_(control) {}
    void Report(ConvertFault fault) const override;

   private:
    CJkVariantCtrl& control_;
  };
  const SlotFaults faults{*this};
};

}  // namespace jk
