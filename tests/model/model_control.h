// The model as the control puts it together, for the model tests: a root with its error slot and a
// reference cursor bound to it, with a host of the test's own in place of the control. The host
// answers the user mode the test sets, counts the questions and keeps the modified flag.
#pragma once

#include <windows.h>

#include "model/control_root.h"
#include "model/model_host.h"
#include "model/reference_cursor.h"

namespace jk::test {

class TestHost : public ModelHost {
 public:
  BOOL AmbientUserMode() override {
    ++userModeQueries;
    return userMode ? TRUE : FALSE;
  }
  void SetModifiedFlag(BOOL value) override { modified = value != FALSE; }
  BOOL IsModified() const { return modified ? TRUE : FALSE; }

  bool userMode = true;
  int userModeQueries = 0;
  bool modified = false;
};

// The root's handlers are the model's own; the reference's are those of ref, as the control's
// dispatch table binds them.
class TestControl final : public TestHost, public ControlRoot {
 public:
  TestControl() : ControlRoot(static_cast<TestHost&>(*this)) {}
  // As the control goes: tokens, then the reference, then the root.
  ~TestControl() { ReleaseAll(); }

  ReferenceCursor ref{*this, *this, Tree(), Tokens()};
};

// A model created for the test and destroyed with its owner (or earlier, by Destroy).
class ControlOwner {
 public:
  ControlOwner() : control_(new TestControl()) {}
  ControlOwner(const ControlOwner&) = delete;
  ControlOwner& operator=(const ControlOwner&) = delete;
  ~ControlOwner() { Destroy(); }

  TestControl* operator->() const { return control_; }
  TestControl& operator*() const { return *control_; }
  void Destroy() {
    delete control_;
    control_ = nullptr;
  }
  // A new model in place of the old one, which goes first.
  void Renew() {
    Destroy();
    control_ = new TestControl();
  }

 private:
  TestControl* control_;
};

}  // namespace jk::test
