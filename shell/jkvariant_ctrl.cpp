#include "shell/jkvariant_ctrl.h"

#include <cstring>

#include "shell/guids.h"

namespace jk {

CJkVariantCtrl::CJkVariantCtrl(IUnknown* outer) : COleControl(outer) {
  InitializeIIDs(&DIID__DJkVariantOCX, &DIID__DJkVariantOCXEvents);
  std::memset(errorText, 0, sizeof errorText);
  errorCode = 0;
  errorText[sizeof errorText - 1] = 0;
}

// No lock: nobody else can reach a control that is being destroyed. A control that never held a
// root calls nothing.
CJkVariantCtrl::~CJkVariantCtrl() {
  ReleaseHandles();
}

IUnknown* CJkVariantCtrl::CreateObject(IUnknown* outer) {
  return (new CJkVariantCtrl(outer))->GetInnerUnknown();
}

const wchar_t* CJkVariantCtrl::GetExceptionSource() const {
  return L"JKVARIANTOCX.JkVariantCtrl.1";
}

}  // namespace jk
