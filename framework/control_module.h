// The module object of an in-process server, and the module's lock count: live objects, references
// to its class objects and IClassFactory::LockServer locks. The module may unload only at zero.
#pragma once

#include <windows.h>

namespace jk {

class COleControlModule {
 public:
  COleControlModule();
  COleControlModule(const COleControlModule&) = delete;
  COleControlModule& operator=(const COleControlModule&) = delete;
  virtual ~COleControlModule();

  // Called when the module is loaded and unloaded.
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // DllMain's process attach and detach.
  BOOL Attach(HINSTANCE instance);
  void Detach();

  HINSTANCE Instance() const { return instance_; }
  // The module object of this module (null before one is constructed).
  static COleControlModule* Current();

 private:
  HINSTANCE instance_ = nullptr;
};

void LockModule();
void UnlockModule();
LONG ModuleLockCount();

// DllCanUnloadNow's answer: S_OK at a lock count of zero, S_FALSE otherwise.
HRESULT CanUnloadModule();

}  // namespace jk
