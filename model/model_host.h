// What the model asks of the object that holds it: the container's ambient user mode, which every
// property put consults first (design mode changes nothing), and the modified flag that persistence
// reports.
#pragma once

#include <windows.h>

namespace jk {

class ModelHost {
 public:
  // FALSE in design mode; TRUE in user mode, and when nobody tells.
  virtual BOOL AmbientUserMode() = 0;
  virtual void SetModifiedFlag(BOOL modified) = 0;

 protected:
  ~ModelHost() = default;
};

}  // namespace jk
