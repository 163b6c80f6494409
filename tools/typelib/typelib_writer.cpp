#include "tools/typelib/typelib_writer.h"

#include <oaidl.h>
#include <oleauto.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "shell/guids.h"

namespace jk {
namespace {

constexpr wchar_t kLibraryName[] = L"JKVARIANT_OCXLib";
constexpr wchar_t kLibraryHelp[] = L"JkVariant ActiveX Control";
constexpr wchar_t kHelpFile[] = L"jkvariant_ocx.hlp";
constexpr wchar_t kDispatchName[] = L"_DJkVariantOCX";
constexpr wchar_t kDispatchHelp[] = L"Dispatch interface for JkVariant Control";
constexpr wchar_t kEventsName[] = L"_DJkVariantOCXEvents";
constexpr wchar_t kEventsHelp[] = L"Event interface for JkVariant Control";
constexpr wchar_t kCoclassName[] = L"JkVariantOCX";
constexpr wchar_t kCoclassHelp[] = L"JkVariant Control";
constexpr wchar_t kTextDispatchName[] = L"_DJkVariantText";
constexpr wchar_t kTextDispatchHelp[] = L"Dispatch interface for JkVariant Text";
constexpr wchar_t kTextCoclassName[] = L"JkVariantText";
constexpr wchar_t kTextCoclassHelp[] = L"JkVariant Text: the value as JSON text";
constexpr wchar_t kNodeDispatchName[] = L"_DJkVariantNode";
constexpr wchar_t kNodeDispatchHelp[] = L"Dispatch interface for JkVariant Node";
constexpr wchar_t kNodeCoclassName[] = L"JkVariantNode";
constexpr wchar_t kNodeCoclassHelp[] = L"JkVariant Node: one node, its members by name or position";

std::wstring Widen(const char* ascii) {
  std::wstring out;
  for (; *ascii; ++ascii) out.push_back(static_cast<unsigned char>(*ascii));
  return out;
}

// The first failing step ends the writing; its HRESULT and name are kept.
class Steps {
 public:
  explicit Steps(const char** name) : name_(name) {}
  bool operator()(HRESULT hr, const char* step) {
    if (FAILED(hr_)) return false;
    if (FAILED(hr)) {
      hr_ = hr;
      *name_ = step;
    }
    return SUCCEEDED(hr);
  }
  HRESULT Result() const { return hr_; }

 private:
  const char** name_;
  HRESULT hr_ = S_OK;
};

// The type description of one parameter code: by-reference codes are pointers to their type, and
// optional ones have the default value 0.
struct ParamType {
  TYPEDESC outer{};
  TYPEDESC inner{};
  PARAMDESCEX defaultValue{};
};

void DescribeParam(unsigned char code, ParamType& type, ELEMDESC& param) {
  const VARTYPE base = code & kParamTypeMask;
  const VARTYPE vt = base == kParamAnsiText ? static_cast<VARTYPE>(VT_BSTR) : base;
  if (code & kParamByRef) {
    type.inner.vt = vt;
    type.outer.vt = VT_PTR;
    type.outer.lptdesc = &type.inner;
  } else {
    type.outer.vt = vt;
  }
  param.tdesc = type.outer;
  param.paramdesc.wParamFlags = PARAMFLAG_NONE;
  if (code & kParamOptional) {
    type.defaultValue.cBytes = sizeof type.defaultValue;
    VariantInit(&type.defaultValue.varDefaultValue);
    V_VT(&type.defaultValue.varDefaultValue) = VT_I4;
    V_I4(&type.defaultValue.varDefaultValue) = 0;
    param.paramdesc.wParamFlags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
    param.paramdesc.pparamdescex = &type.defaultValue;
  }
}

// The IDispatch type information of the standard OLE automation library, which every
// dispinterface of the library derives from.
HRESULT StdOleDispatch(ComPtr<ITypeInfo>& out) {
  ComPtr<ITypeLib> stdole;
  HRESULT hr = LoadTypeLib(L"stdole2.tlb", stdole.Put());
  if (FAILED(hr)) return hr;
  return stdole->GetTypeInfoOfGuid(IID_IDispatch, out.Put());
}

// A method (INVOKE_FUNC), or the get or put function of a property with index parameters; a put
// function takes the value after the indexes, unnamed.
HRESULT AddMethod(ICreateTypeInfo* info, UINT index, DISPID id, const DispatchEntry& entry,
                  INVOKEKIND kind = INVOKE_FUNC) {
  const std::size_t count = std::strlen(entry.params);
  const std::size_t all = kind == INVOKE_PROPERTYPUT ? count + 1 : count;
  std::array<ParamType, kMaxDispatchParams + 1> types;
  std::array<ELEMDESC, kMaxDispatchParams + 1> params{};
  for (std::size_t i = 0; i < count; ++i) {
    DescribeParam(static_cast<unsigned char>(entry.params[i]), types[i], params[i]);
  }
  if (kind == INVOKE_PROPERTYPUT) DescribeParam(entry.putParam, types[count], params[count]);
  FUNCDESC desc{};
  desc.memid = id;
  desc.funckind = FUNC_DISPATCH;
  desc.invkind = kind;
  desc.callconv = CC_STDCALL;
  desc.cParams = static_cast<SHORT>(all);
  desc.lprgelemdescParam = all ? params.data() : nullptr;
  desc.elemdescFunc.tdesc.vt = kind == INVOKE_PROPERTYPUT ? static_cast<VARTYPE>(VT_VOID) : entry.type;
  desc.wFuncFlags = entry.restricted ? FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN : 0;
  HRESULT hr = info->AddFuncDesc(index, &desc);
  if (FAILED(hr)) return hr;

  std::vector<std::wstring> names{Widen(entry.name)};
  for (std::size_t i = 0; i < count; ++i) names.push_back(Widen(entry.paramNames[i]));
  std::vector<LPOLESTR> pointers;
  for (auto& n : names) pointers.push_back(n.data());
  return info->SetFuncAndParamNames(index, pointers.data(), static_cast<UINT>(pointers.size()));
}

HRESULT AddProperty(ICreateTypeInfo* info, UINT index, DISPID id, const DispatchEntry& entry, WORD flags) {
  VARDESC desc{};
  desc.memid = id;
  desc.varkind = VAR_DISPATCH;
  desc.elemdescVar.tdesc.vt = entry.type;
  desc.wVarFlags = flags | (entry.describedReadOnly ? VARFLAG_FREADONLY : 0);
  HRESULT hr = info->AddVarDesc(index, &desc);
  if (FAILED(hr)) return hr;
  std::wstring name = Widen(entry.name);
  return info->SetVarName(index, name.data());
}

bool IsIndexed(const DispatchEntry& entry) {
  return entry.kind == DispatchKind::kProperty && *entry.params;
}

// Adds every member of the table: the methods first (a property with index parameters as its get
// and put functions), then the other properties (with varFlags), each in table order.
HRESULT AddMembers(ICreateTypeInfo* info, DispatchTable table, Steps& step, WORD varFlags) {
  UINT functions = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DispatchEntry& entry = table[i];
    if (!entry.name) continue;
    const DISPID id = DispatchIdAt(table, i);
    if (entry.kind == DispatchKind::kMethod) {
      if (!step(AddMethod(info, functions++, id, entry), "AddFuncDesc")) break;
    } else if (IsIndexed(entry)) {
      if (!step(AddMethod(info, functions++, id, entry, INVOKE_PROPERTYGET), "AddFuncDesc (get)") ||
          !step(AddMethod(info, functions++, id, entry, INVOKE_PROPERTYPUT), "AddFuncDesc (put)")) {
        break;
      }
    }
  }
  UINT variables = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DispatchEntry& entry = table[i];
    if (!entry.name || entry.kind != DispatchKind::kProperty || IsIndexed(entry)) continue;
    if (!step(AddProperty(info, variables++, DispatchIdAt(table, i), entry, varFlags), "AddVarDesc")) break;
  }
  return step.Result();
}

HRESULT CreateDispinterface(ICreateTypeLib2* lib, const wchar_t* name, REFGUID iid, WORD flags,
                            const wchar_t* help, ITypeInfo* base, ComPtr<ICreateTypeInfo>& out, Steps& step) {
  std::wstring n = name;
  std::wstring h = help;
  HREFTYPE href = 0;
  step(lib->CreateTypeInfo(n.data(), TKIND_DISPATCH, out.Put()), "CreateTypeInfo (dispinterface)") &&
      step(out->SetGuid(iid), "SetGuid (dispinterface)") &&
      step(out->SetTypeFlags(flags), "SetTypeFlags (dispinterface)") &&
      step(out->SetDocString(h.data()), "SetDocString (dispinterface)") &&
      step(out->AddRefTypeInfo(base, &href), "AddRefTypeInfo (IDispatch)") &&
      step(out->AddImplType(0, href), "AddImplType (IDispatch)");
  return step.Result();
}

HRESULT Implement(ICreateTypeInfo* coclass, UINT index, ICreateTypeInfo* iface, INT flags, Steps& step) {
  ComPtr<ITypeInfo> info;
  HREFTYPE href = 0;
  step(iface->QueryInterface(IID_ITypeInfo, info.PutVoid()), "QueryInterface (ITypeInfo)") &&
      step(coclass->AddRefTypeInfo(info.Get(), &href), "AddRefTypeInfo (coclass)") &&
      step(coclass->AddImplType(index, href), "AddImplType (coclass)") &&
      step(coclass->SetImplTypeFlags(index, flags), "SetImplTypeFlags");
  return step.Result();
}

}  // namespace

HRESULT WriteTypeLibrary(const wchar_t* path, DispatchTable table, DispatchTable textTable,
                         DispatchTable nodeTable, const char** stepName) {
  Steps step(stepName);
  ComPtr<ICreateTypeLib2> lib;
  ComPtr<ITypeInfo> dispatch;
  std::wstring name = kLibraryName;
  std::wstring help = kLibraryHelp;
  std::wstring helpFile = kHelpFile;
  if (!step(CreateTypeLib2(SYS_WIN32, path, lib.Put()), "CreateTypeLib2") ||
      !step(lib->SetName(name.data()), "SetName") || !step(lib->SetGuid(LIBID_JKVARIANT_OCXLib), "SetGuid") ||
      !step(lib->SetVersion(kTypeLibMajor, kTypeLibMinor), "SetVersion") ||
      !step(lib->SetLcid(0), "SetLcid") || !step(lib->SetLibFlags(LIBFLAG_FCONTROL), "SetLibFlags") ||
      !step(lib->SetDocString(help.data()), "SetDocString") ||
      !step(lib->SetHelpFileName(helpFile.data()), "SetHelpFileName") ||
      !step(StdOleDispatch(dispatch), "LoadTypeLib (stdole2.tlb)")) {
    return step.Result();
  }

  ComPtr<ICreateTypeInfo> primary;
  ComPtr<ICreateTypeInfo> events;
  ComPtr<ICreateTypeInfo> coclass;
  if (FAILED(CreateDispinterface(lib.Get(), kDispatchName, DIID__DJkVariantOCX,
                                 TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, kDispatchHelp, dispatch.Get(),
                                 primary, step)) ||
      FAILED(AddMembers(primary.Get(), table, step, VARFLAG_FNONBROWSABLE)) ||
      FAILED(CreateDispinterface(lib.Get(), kEventsName, DIID__DJkVariantOCXEvents, TYPEFLAG_FDISPATCHABLE,
                                 kEventsHelp, dispatch.Get(), events, step))) {
    return step.Result();
  }
  std::wstring coclassName = kCoclassName;
  std::wstring coclassHelp = kCoclassHelp;
  if (!step(lib->CreateTypeInfo(coclassName.data(), TKIND_COCLASS, coclass.Put()),
            "CreateTypeInfo (coclass)") ||
      !step(coclass->SetGuid(CLSID_JkVariantCtrl), "SetGuid (coclass)") ||
      !step(coclass->SetTypeFlags(TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL), "SetTypeFlags (coclass)") ||
      !step(coclass->SetDocString(coclassHelp.data()), "SetDocString (coclass)") ||
      FAILED(Implement(coclass.Get(), 0, primary.Get(), IMPLTYPEFLAG_FDEFAULT, step)) ||
      FAILED(Implement(coclass.Get(), 1, events.Get(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, step))) {
    return step.Result();
  }
  // The text object: its dispatch interface and its coclass, after the control's.
  ComPtr<ICreateTypeInfo> text;
  ComPtr<ICreateTypeInfo> textClass;
  std::wstring textClassName = kTextCoclassName;
  std::wstring textClassHelp = kTextCoclassHelp;
  if (FAILED(CreateDispinterface(lib.Get(), kTextDispatchName, DIID__DJkVariantText,
                                 TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, kTextDispatchHelp, dispatch.Get(),
                                 text, step)) ||
      FAILED(AddMembers(text.Get(), textTable, step, VARFLAG_FNONBROWSABLE)) ||
      !step(lib->CreateTypeInfo(textClassName.data(), TKIND_COCLASS, textClass.Put()),
            "CreateTypeInfo (text coclass)") ||
      !step(textClass->SetGuid(CLSID_JkVariantText), "SetGuid (text coclass)") ||
      !step(textClass->SetTypeFlags(TYPEFLAG_FCANCREATE), "SetTypeFlags (text coclass)") ||
      !step(textClass->SetDocString(textClassHelp.data()), "SetDocString (text coclass)") ||
      FAILED(Implement(textClass.Get(), 0, text.Get(), IMPLTYPEFLAG_FDEFAULT, step))) {
    return step.Result();
  }
  // The node object: its dispatch interface and its coclass, after the text object's.
  ComPtr<ICreateTypeInfo> node;
  ComPtr<ICreateTypeInfo> nodeClass;
  std::wstring nodeClassName = kNodeCoclassName;
  std::wstring nodeClassHelp = kNodeCoclassHelp;
  if (FAILED(CreateDispinterface(lib.Get(), kNodeDispatchName, DIID__DJkVariantNode,
                                 TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN, kNodeDispatchHelp, dispatch.Get(),
                                 node, step)) ||
      FAILED(AddMembers(node.Get(), nodeTable, step, 0)) ||
      !step(lib->CreateTypeInfo(nodeClassName.data(), TKIND_COCLASS, nodeClass.Put()),
            "CreateTypeInfo (node coclass)") ||
      !step(nodeClass->SetGuid(CLSID_JkVariantNode), "SetGuid (node coclass)") ||
      !step(nodeClass->SetTypeFlags(TYPEFLAG_FCANCREATE), "SetTypeFlags (node coclass)") ||
      !step(nodeClass->SetDocString(nodeClassHelp.data()), "SetDocString (node coclass)") ||
      FAILED(Implement(nodeClass.Get(), 0, node.Get(), IMPLTYPEFLAG_FDEFAULT, step))) {
    return step.Result();
  }
  step(primary->LayOut(), "LayOut (_DJkVariantOCX)") &&
      step(events->LayOut(), "LayOut (_DJkVariantOCXEvents)") &&
      step(coclass->LayOut(), "LayOut (JkVariantOCX)") && step(text->LayOut(), "LayOut (_DJkVariantText)") &&
      step(textClass->LayOut(), "LayOut (JkVariantText)") &&
      step(node->LayOut(), "LayOut (_DJkVariantNode)") &&
      step(nodeClass->LayOut(), "LayOut (JkVariantNode)") &&
      // Laying out a coclass may mark it dispatchable; a coclass is creatable (and a control) only.
      step(coclass->SetTypeFlags(TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL), "SetTypeFlags (coclass, again)") &&
      step(textClass->SetTypeFlags(TYPEFLAG_FCANCREATE), "SetTypeFlags (text coclass, again)") &&
      step(nodeClass->SetTypeFlags(TYPEFLAG_FCANCREATE), "SetTypeFlags (node coclass, again)") &&
      step(lib->SaveAllChanges(), "SaveAllChanges");
  return step.Result();
}

}  // namespace jk
