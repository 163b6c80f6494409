// CJkVariantCtrl: the ActiveX control object. It holds a value kept by the core library jksd7.dll
// through node handles (the root, and a reference inside it), keeps the last error, and offers all
// of it through the dispatch interface _DJkVariantOCX.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "core/protocol.h"
#include "framework/critical_section.h"
#include "framework/object_factory.h"
#include "framework/ole_control.h"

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

  // Control state procedures (model/control_state.cpp). ------------------------------------------
  // Makes a freshly created node (whose reference the control takes over) the root and the
  // reference, empties the path, and marks the control modified. Takes nodeLock.
  void ReplaceRoot(NodeHandle node);
  // The same replacement without the lock and without marking the control modified; the caller
  // holds nodeLock.
  void AttachRoot(NodeHandle node);
  // Moves the reference to node (whose reference the control takes over) with the given path,
  // keeping the ownership rule: the old reference is released when it differs from the root, and a
  // new one equal to the root is released at once.
  void MoveReference(NodeHandle node, const char* path);
  // Copies the core library's last error into the error slot.
  void RecordLastError();
  // Sets the error slot to code 22 and text (cut to 511 bytes) without calling the core library.
  void SetLocalError(const char* text);

  NodeHandle RootNode() const { return rootNode; }
  NodeHandle RefNode() const { return refNode; }
  const std::string& RefPath() const { return refPath; }
  std::int32_t NodeId() const { return nodeId; }
  std::int32_t ErrorCode() const { return errorCode; }
  const char* ErrorText() const { return errorText; }

  // Root scalar properties (model/root_scalars.cpp). ---------------------------------------------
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

 protected:
  ~CJkVariantCtrl() override;

  DispatchTable GetDispatchMap() const override;
  const wchar_t* GetExceptionSource() const override;

 private:
  // Creates a new root from a filled node record (OP_NODE_CREATE); on failure records the error and
  // leaves root, reference and modified flag as they were.
  void CreateRoot(NodeRecord& record);
  // OP_NODE_INFO on the root into record; false (after recording the error) when it fails, or
  // when there is no root (without calling the core library).
  bool RootInfo(NodeRecord& record);
  // Releases the reference, when it differs from the root, then the root.
  void ReleaseHandles();

  CriticalSection nodeLock;
  NodeHandle rootNode = 0;
  std::string refPath;
  NodeHandle refNode = 0;
  std::int32_t nodeId = 0;
  std::int32_t errorCode = 0;
  char errorText[kErrorTextSize];
};

}  // namespace jk
