#include "shell/jkvariant_text.h"

#include "shell/guids.h"
#include "shell/text_dispatch_table.h"

namespace jk {
namespace {

CTypeLibCache& TypeLib() {
  static CTypeLibCache cache(LIBID_JKVARIANT_OCXLib, kTypeLibMajor, kTypeLibMinor);
  return cache;
}

}  // namespace

CJkVariantText::CJkVariantText(IUnknown* outer)
    : CAutomationObject(outer, DIID__DJkVariantText, CLSID_JkVariantText, TypeLib()) {}

IUnknown* CJkVariantText::CreateObject(IUnknown* outer) {
  return (new CJkVariantText(outer))->GetInnerUnknown();
}

DispatchTable CJkVariantText::GetDispatchMap() const {
  return JkVariantTextDispatchTable();
}

IUnknown* CJkVariantText::GetInterfaceHook(REFIID iid) {
  if (iid == IID_IObjectSafety) return &objSafe_;
  return nullptr;
}

const wchar_t* CJkVariantText::GetExceptionSource() const {
  return L"JKVARIANTOCX.JkVariantText.1";
}

}  // namespace jk
