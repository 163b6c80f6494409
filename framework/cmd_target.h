// The base of every object whose members a dispatch table serves (the control, and the module's
// other automation objects): the table's handlers are member functions of classes derived from it,
// and IDispatch hands the object to them as one.
#pragma once

namespace jk {

class CCmdTarget {
 protected:
  CCmdTarget() = default;
  ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = default;
  CCmdTarget& operator=(const CCmdTarget&) = default;
};

}  // namespace jk
