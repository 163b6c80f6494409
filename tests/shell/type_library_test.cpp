// The type library JKVARIANT_OCXLib as clients read it through ITypeLib and ITypeInfo: from the
// module's own TYPELIB resource, and from the registration. Every fact is checked against the
// interface as it is published, written out here row by row.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/bstr_owner.h"
#include "framework/com_ptr.h"
#include "shell/guids.h"

namespace jk::test {
namespace {

// {00020430-0000-0000-C000-000000000046}, the standard OLE automation library.
constexpr UINT kMaxNames = 9;  // a member and up to eight parameters
// ExpectPublishedLibrary compares this with the GUID of the library that contains the base of the
// dispinterfaces, so an IDispatch described anywhere else fails even though its name matches.
constexpr GUID kStdOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// What the platform's reader reports as a dispinterface's vtable size: IDispatch's seven methods.
constexpr SHORT kDispatchVtableSize = 7 * sizeof(void*);

// An aggregate filled by position in the tables below, so a row that sets optional must also spell
// out pointee. For example, {L"indent", VT_I4, VT_EMPTY, true} gives a plain VT_I4 that may be
// omitted.
struct Param {
  const wchar_t* name;
  VARTYPE vt;  // VT_PTR for by-reference parameters, whose target is pointee
  VARTYPE pointee = VT_EMPTY;
  bool optional = false;  // optional with the default value 0
};

struct Method {
  DISPID id;
  const wchar_t* name;
  VARTYPE result;
  std::vector<Param> params;
  // A property with parameters is described by a get and a put function; the put's last parameter,
  // the value, has no name.
  INVOKEKIND kind = INVOKE_FUNC;
  WORD flags = 0;  // FUNCFLAGs
};

// One expected property. The library describes these as variables, not as pairs of get and put
// functions, so ExpectPublishedMembers looks them up with GetVarDesc.
struct Property {
  DISPID id;
  const wchar_t* name;
  VARTYPE type;
  bool readOnly;
};

// The published interface: methods in DISPID order, then properties in DISPID order.
const std::vector<Method>& Methods() {
  // The position of a row matters as much as its content: ExpectMethods compares row i with the
  // i-th function of the library. The 20 rows, DISPIDs 23 to 42, must also agree with the function
  // count for type 0 in ExpectPublishedLibrary.
  static const std::vector<Method> methods = {
      {23, L"SetRefPath", VT_BOOL, {{L"Path", VT_BSTR}}},
      {24, L"RefAddChild", VT_BOOL, {{L"ix", VT_I4}}},
      {25, L"RefRemoveChild", VT_BOOL, {{L"ix", VT_I4}}},
      {26, L"RefMoveUp", VT_BOOL, {}},
      {27, L"RefMoveDown", VT_BOOL, {{L"PathAddition", VT_BSTR}}},
      {28, L"RefMoveNext", VT_BOOL, {}},
      {29, L"RefMovePrevious", VT_BOOL, {}},
      {30, L"AddChild", VT_BOOL, {{L"ix", VT_I4}}},
      {31, L"RemoveChild", VT_BOOL, {{L"ix", VT_I4}}},
      {32, L"CreateList", VT_BOOL, {}},
      {33, L"AddListItem", VT_BOOL, {{L"ix", VT_I4}}},
      {34, L"RemoveListItem", VT_BOOL, {{L"ix", VT_I4}}},
      {35, L"RefCreateList", VT_BOOL, {}},
      {36, L"RefAddListItem", VT_BOOL, {{L"ix", VT_I4}}},
      {37, L"RefRemoveListItem", VT_BOOL, {{L"ix", VT_I4}}},
      {38, L"GetError", VT_BOOL, {{L"errcode", VT_PTR, VT_I4}, {L"errmsg", VT_PTR, VT_BSTR}}},
      {39, L"GetErrorString", VT_BSTR, {}},
      {40, L"GetErrorCode", VT_I4, {}},
      {41, L"SetRefArray", VT_BOOL, {{L"Type", VT_BSTR}, {L"newValue", VT_VARIANT}}},
      {42, L"SetArray", VT_BOOL, {{L"Type", VT_BSTR}, {L"newValue", VT_VARIANT}}},
  };
  return methods;
}

// The text object's interface _DJkVariantText: methods only.
const std::vector<Method>& TextMethods() {
  // These DISPIDs belong to a separate interface, so 1 to 4 do not clash with the control's
  // properties of the same numbers. The four rows must agree with the function count for type 3 in
  // ExpectPublishedLibrary.
  static const std::vector<Method> methods = {
      {1, L"ToJson", VT_BSTR, {{L"token", VT_I4}, {L"indent", VT_I4, VT_EMPTY, true}}},
      {2, L"FromJson", VT_I4, {{L"text", VT_BSTR}}},
      {3, L"GetErrorCode", VT_I4, {}},
      {4, L"GetErrorString", VT_BSTR, {}},
  };
  return methods;
}

// The node object's interface _DJkVariantNode: the default member Item (DISPID 0) by its get and put
// functions, the methods, then its properties.
const std::vector<Method>& NodeMethods() {
  static const std::vector<Method> methods = {
      {DISPID_VALUE, L"Item", VT_VARIANT, {{L"key", VT_VARIANT}}, INVOKE_PROPERTYGET},
      {DISPID_VALUE, L"Item", VT_VOID, {{L"key", VT_VARIANT}, {L"", VT_VARIANT}}, INVOKE_PROPERTYPUT},
      {3, L"Exists", VT_BOOL, {{L"name", VT_BSTR}}},
      {4, L"Add", VT_BOOL, {{L"name", VT_BSTR}, {L"value", VT_VARIANT}}},
      {5, L"Remove", VT_BOOL, {{L"key", VT_VARIANT}}},
      {6, L"RemoveAll", VT_BOOL, {}},
      {12, L"ToJson", VT_BSTR, {{L"indent", VT_I4, VT_EMPTY, true}}},
      {13, L"FromJson", VT_BOOL, {{L"text", VT_BSTR}}},
      {14, L"GetErrorCode", VT_I4, {}},
      {15, L"GetErrorString", VT_BSTR, {}},
      // The enumerator of For Each, hidden from browsers and restricted from macro languages.
      {DISPID_NEWENUM, L"_NewEnum", VT_VARIANT, {}, INVOKE_FUNC, FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN},
      {17, L"Keys", VT_VARIANT, {}},
      {18, L"Items", VT_VARIANT, {}},
      {20, L"Path", VT_VARIANT, {{L"path", VT_BSTR}}},
  };
  return methods;
}

const std::vector<Property>& NodeProperties() {
  static const std::vector<Property> properties = {
      {2, L"Count", VT_I4, true},        {7, L"Name", VT_BSTR, true},      {8, L"Id", VT_I4, false},
      {9, L"Type", VT_I4, true},         {10, L"IsObject", VT_BOOL, true}, {11, L"jkvar", VT_I4, false},
      {19, L"Value", VT_VARIANT, false},
  };
  return properties;
}

const std::vector<Property>& Properties() {
  // Row i is compared with variable i. The DISPIDs jump from 22 to 43 because the methods hold 23
  // to 42; Int64 and RefInt64 still follow directly as variables 22 and 23, counted from zero.
  static const std::vector<Property> properties = {
      {1, L"jkvar", VT_I4, false},
      {2, L"Int", VT_I4, false},
      {3, L"Double", VT_R8, false},
      {4, L"String", VT_BSTR, false},
      {5, L"Date", VT_DATE, false},
      {6, L"Variant", VT_VARIANT, false},
      {7, L"RefInt", VT_I4, false},
      {8, L"RefDouble", VT_R8, false},
      {9, L"RefString", VT_BSTR, false},
      {10, L"RefDate", VT_DATE, false},
      {11, L"RefVariant", VT_VARIANT, false},
      {12, L"RefId", VT_I4, false},
      {13, L"RefType", VT_I4, true},
      {14, L"RefSize", VT_I4, true},
      {15, L"RefNItems", VT_I4, true},
      {16, L"RefNChildren", VT_I4, true},
      {17, L"RefJkvar", VT_I4, true},
      {18, L"Id", VT_I4, false},
      {19, L"Type", VT_I4, true},
      {20, L"Size", VT_I4, true},
      {21, L"NItems", VT_I4, true},
      {22, L"NChildren", VT_I4, true},
      {43, L"Int64", VT_I8, false},
      {44, L"RefInt64", VT_I8, true},
  };
  return properties;
}

// A null BSTR is a valid empty string in Automation, so it becomes an empty wstring. The length
// comes from the BSTR's own prefix, which keeps any embedded null characters.
std::wstring Text(BSTR s) {
  return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}

// Cuts every character down to a char, which suits the ASCII names in the tables. The result is
// used only in failure messages and traces, never in a comparison.
std::string Narrow(const std::wstring& s) {
  return std::string(s.begin(), s.end());
}

// Passing nullptr asks for the path of the running executable, so the module is expected in the
// same directory as the test program. The + 1 keeps the backslash: C:\t\tests.exe gives
// C:\t\JKVARIANT.OCX.
std::wstring ModuleFile() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\') + 1) + L"JKVARIANT.OCX";
}

// Type attributes, given back when the holder goes.
class Attributes {
 public:
  // The pointer is kept without a reference of its own, so the ITypeInfo must outlive this holder.
  // Callers declare the ComPtr first, and the holder is then destroyed before it.
  explicit Attributes(ITypeInfo* info) : info_(info) { hr_ = info->GetTypeAttr(&attr_); }
  ~Attributes() {
    if (SUCCEEDED(hr_)) info_->ReleaseTypeAttr(attr_);
  }
  // A copy would hand the same TYPEATTR back twice.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  HRESULT hr() const { return hr_; }
  // Usable only when hr() reports success; after a failed GetTypeAttr there is no structure to
  // point at.
  const TYPEATTR* operator->() const { return attr_; }

 private:
  ITypeInfo* info_;
  TYPEATTR* attr_ = nullptr;
  HRESULT hr_;
};

struct Documentation {
  std::wstring name;
  std::wstring doc;
  DWORD context = 0xFFFFFFFF;
  std::wstring helpFile;
  bool hasDoc = false;
};

// Works for a member or, with MEMBERID_NIL, for the type itself. A failed call is recorded as a
// test failure that does not stop the caller, which then compares against empty strings.
Documentation Document(ITypeInfo* info, MEMBERID id) {
  BstrOwner name, doc, file;
  Documentation d;
  EXPECT_EQ(info->GetDocumentation(id, name.Put(), doc.Put(), &d.context, file.Put()), S_OK) << id;
  d.name = Text(name.Get());
  d.doc = Text(doc.Get());
  // A null help string and an empty one both count as having none.
  d.hasDoc = doc.Get() != nullptr && Length(doc) > 0;
  return d;
}

// A failure here is recorded but not fatal, and the returned pointer is then empty. Callers that
// go on to use the type therefore assert on it first.
ComPtr<ITypeInfo> TypeAt(ITypeLib* lib, UINT index) {
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(lib->GetTypeInfo(index, info.Put()), S_OK) << index;
  return info;
}

// The type that implemented-interface slot index of info refers to.
ComPtr<ITypeInfo> ImplementedType(ITypeInfo* info, UINT index) {
  // The lookup takes two steps: the slot index gives an HREFTYPE, and that handle gives the type.
  // The handle has meaning only for the ITypeInfo that issued it, so both calls go to info.
  HREFTYPE ref = 0;
  ComPtr<ITypeInfo> target;
  EXPECT_EQ(info->GetRefTypeOfImplType(index, &ref), S_OK);
  EXPECT_EQ(info->GetRefTypeInfo(ref, target.Put()), S_OK);
  return target;
}

std::wstring NameOf(ITypeInfo* info) {
  return info ? Document(info, MEMBERID_NIL).name : L"<none>";
}

// Checks every fact of the library; used for the module's own resource and the registered copy.
void ExpectPublishedLibrary(ITypeLib* lib) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_JKVARIANT_OCXLib));
  EXPECT_EQ(attr->wMajorVerNum, 1794);
  EXPECT_EQ(attr->wMinorVerNum, 2563);
  EXPECT_EQ(attr->lcid, 0u);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  // The platform adds LIBFLAG_FHASDISKIMAGE for a library it read from a file.
  EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, LIBFLAG_FCONTROL);
  lib->ReleaseTLibAttr(attr);

  BstrOwner name, doc, file;
  DWORD context = 1;
  ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), doc.Put(), &context, file.Put()), S_OK);
  EXPECT_EQ(Text(name.Get()), L"JKVARIANT_OCXLib");
  EXPECT_EQ(Text(doc.Get()), L"JkVariant ActiveX Control");
  EXPECT_EQ(context, 0u);
  const std::wstring help = Text(file.Get());
  ASSERT_GE(help.size(), 17u);
  EXPECT_EQ(help.substr(help.size() - 17), L"jkvariant_ocx.hlp");

  // Seven type descriptions, in order: the control's three, the text object's two, then the node
  // object's two.
  ASSERT_EQ(lib->GetTypeInfoCount(), 7u);
  const struct {
    const wchar_t* name;
    TYPEKIND kind;
    GUID guid;
    WORD flags;
    const wchar_t* doc;
  } types[] = {
      {L"_DJkVariantOCX", TKIND_DISPATCH, DIID__DJkVariantOCX, TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN,
       L"Dispatch interface for JkVariant Control"},
      {L"_DJkVariantOCXEvents", TKIND_DISPATCH, DIID__DJkVariantOCXEvents, TYPEFLAG_FDISPATCHABLE,
       L"Event interface for JkVariant Control"},
      {L"JkVariantOCX", TKIND_COCLASS, CLSID_JkVariantCtrl, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL,
       L"JkVariant Control"},
      {L"_DJkVariantText", TKIND_DISPATCH, DIID__DJkVariantText, TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN,
       L"Dispatch interface for JkVariant Text"},
      {L"JkVariantText", TKIND_COCLASS, CLSID_JkVariantText, TYPEFLAG_FCANCREATE,
       L"JkVariant Text: the value as JSON text"},
      {L"_DJkVariantNode", TKIND_DISPATCH, DIID__DJkVariantNode, TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN,
       L"Dispatch interface for JkVariant Node"},
      {L"JkVariantNode", TKIND_COCLASS, CLSID_JkVariantNode, TYPEFLAG_FCANCREATE,
       L"JkVariant Node: one node, its members by name or position"},
  };
  for (UINT i = 0; i < 7; ++i) {
    SCOPED_TRACE(Narrow(types[i].name));
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, types[i].kind);
    ComPtr<ITypeInfo> info = TypeAt(lib, i);
    ASSERT_TRUE(info);
    Attributes a(info.Get());
    ASSERT_EQ(a.hr(), S_OK);
    EXPECT_TRUE(IsEqualGUID(a->guid, types[i].guid));
    EXPECT_EQ(a->typekind, types[i].kind);
    EXPECT_EQ(a->wTypeFlags, types[i].flags);
    const Documentation d = Document(info.Get(), MEMBERID_NIL);
    EXPECT_EQ(d.name, types[i].name);
    EXPECT_EQ(d.doc, types[i].doc);
    EXPECT_EQ(d.context, 0u);
    // Found by GUID as well.
    ComPtr<ITypeInfo> byGuid;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(types[i].guid, byGuid.Put()), S_OK);
  }

  // Every dispinterface derives from IDispatch of the imported standard library.
  for (UINT i : {0u, 1u, 3u, 5u}) {
    ComPtr<ITypeInfo> base = ImplementedType(TypeAt(lib, i).Get(), 0);
    ASSERT_TRUE(base);
    EXPECT_EQ(NameOf(base.Get()), L"IDispatch");
    ComPtr<ITypeLib> baseLib;
    UINT index = 0;
    ASSERT_EQ(base->GetContainingTypeLib(baseLib.Put(), &index), S_OK);
    TLIBATTR* baseAttr = nullptr;
    ASSERT_EQ(baseLib->GetLibAttr(&baseAttr), S_OK);
    EXPECT_TRUE(IsEqualGUID(baseAttr->guid, kStdOle)) << "stdole2.tlb";
    EXPECT_EQ(baseAttr->wMajorVerNum, 2);
    baseLib->ReleaseTLibAttr(baseAttr);
  }

  // The coclass: _DJkVariantOCX the default interface, _DJkVariantOCXEvents the default source.
  ComPtr<ITypeInfo> coclass = TypeAt(lib, 2);
  {
    Attributes a(coclass.Get());
    EXPECT_EQ(a->cImplTypes, 2);
  }
  const struct {
    const wchar_t* name;
    INT flags;
  } impls[] = {{L"_DJkVariantOCX", IMPLTYPEFLAG_FDEFAULT},
               {L"_DJkVariantOCXEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 2; ++i) {
    INT flags = -1;
    EXPECT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, impls[i].flags) << i;
    EXPECT_EQ(NameOf(ImplementedType(coclass.Get(), i).Get()), impls[i].name);
  }
  // The text and node coclasses: each its dispinterface as its one, default interface, and no events.
  for (const auto& [index, iface] : {std::pair<UINT, const wchar_t*>{4, L"_DJkVariantText"},
                                     std::pair<UINT, const wchar_t*>{6, L"_DJkVariantNode"}}) {
    SCOPED_TRACE(Narrow(iface));
    ComPtr<ITypeInfo> objectClass = TypeAt(lib, index);
    {
      Attributes a(objectClass.Get());
      EXPECT_EQ(a->cImplTypes, 1);
    }
    INT flags = -1;
    EXPECT_EQ(objectClass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    EXPECT_EQ(NameOf(ImplementedType(objectClass.Get(), 0).Get()), iface);
  }

  // Each dispinterface lists exactly its own members, as compiled IDL has it: the reader shows no
  // IUnknown or IDispatch method among them, and reports IDispatch's vtable as theirs.
  const struct {
    UINT index;
    SHORT functions;
    SHORT variables;
    MEMBERID firstFunction;
  } dispinterfaces[] = {{0, 20, 24, 23}, {1, 0, 0, MEMBERID_NIL}, {3, 4, 0, 1}, {5, 14, 7, DISPID_VALUE}};
  for (const auto& expected : dispinterfaces) {
    SCOPED_TRACE(Narrow(types[expected.index].name));
    ComPtr<ITypeInfo> info = TypeAt(lib, expected.index);
    ASSERT_TRUE(info);
    {
      Attributes a(info.Get());
      ASSERT_EQ(a.hr(), S_OK);
      EXPECT_EQ(a->cFuncs, expected.functions);
      EXPECT_EQ(a->cVars, expected.variables);
      EXPECT_EQ(a->cImplTypes, 1);
      EXPECT_EQ(a->cbSizeVft, kDispatchVtableSize);
    }
    FUNCDESC* first = nullptr;
    if (expected.functions > 0) {
      ASSERT_EQ(info->GetFuncDesc(0, &first), S_OK);
      EXPECT_EQ(first->memid, expected.firstFunction);
      info->ReleaseFuncDesc(first);
    }
    FUNCDESC* past = nullptr;
    EXPECT_NE(info->GetFuncDesc(static_cast<UINT>(expected.functions), &past), S_OK)
        << "no function after the last";
    if (past) info->ReleaseFuncDesc(past);
  }

  // The event interface has no members.
  {
    ComPtr<ITypeInfo> events = TypeAt(lib, 1);
    Attributes a(events.Get());
    EXPECT_EQ(a->cVars, 0);
    FUNCDESC* f = nullptr;
    for (UINT i = 0; SUCCEEDED(events->GetFuncDesc(i, &f)); ++i) {
      EXPECT_GE(f->memid, 0x60000000) << "only IUnknown's and IDispatch's own members";
      events->ReleaseFuncDesc(f);
    }
  }
}

// The methods of a dispinterface, row by row (a dispinterface may list IDispatch's own first, which
// it must not).
void ExpectMethods(ITypeInfo* info, const std::vector<Method>& methods) {
  std::vector<std::pair<FUNCDESC*, std::vector<std::wstring>>> functions;
  FUNCDESC* f = nullptr;
  int inherited = 0;
  for (UINT i = 0; SUCCEEDED(info->GetFuncDesc(i, &f)); ++i) {
    if (f->memid >= 0x60000000) {  // IUnknown's and IDispatch's members
      ++inherited;
      info->ReleaseFuncDesc(f);
      continue;
    }
    BSTR names[kMaxNames] = {};
    UINT count = 0;
    EXPECT_EQ(info->GetNames(f->memid, names, kMaxNames, &count), S_OK);
    std::vector<std::wstring> texts;
    for (UINT k = 0; k < count; ++k) {
      texts.push_back(Text(names[k]));
      SysFreeString(names[k]);
    }
    functions.emplace_back(f, std::move(texts));
  }
  EXPECT_EQ(inherited, 0) << "IUnknown's and IDispatch's methods are no members of the interface";
  ASSERT_EQ(functions.size(), methods.size());
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const Method& m = methods[i];
    const FUNCDESC* d = functions[i].first;
    const auto& names = functions[i].second;
    SCOPED_TRACE(Narrow(m.name));
    EXPECT_EQ(d->memid, m.id);
    EXPECT_EQ(d->funckind, FUNC_DISPATCH);
    EXPECT_EQ(d->invkind, m.kind);
    EXPECT_EQ(d->wFuncFlags, m.flags);
    EXPECT_EQ(d->elemdescFunc.tdesc.vt, m.result);
    EXPECT_EQ(d->cParamsOpt, 0);
    ASSERT_EQ(d->cParams, static_cast<SHORT>(m.params.size()));
    // A property's get and put share the DISPID, whose names are the get's: the member's, then the
    // indexes'.
    const std::size_t named = m.kind == INVOKE_PROPERTYPUT ? m.params.size() - 1 : m.params.size();
    ASSERT_EQ(names.size(), named + 1);
    EXPECT_EQ(names[0], m.name);
    for (std::size_t p = 0; p < m.params.size(); ++p) {
      const ELEMDESC& e = d->lprgelemdescParam[p];
      if (p < named) {
        EXPECT_EQ(names[p + 1], m.params[p].name);
      }
      EXPECT_EQ(e.tdesc.vt, m.params[p].vt) << p;
      if (m.params[p].vt == VT_PTR) {
        ASSERT_NE(e.tdesc.lptdesc, nullptr);
        EXPECT_EQ(e.tdesc.lptdesc->vt, m.params[p].pointee);
      }
      if (!m.params[p].optional) {
        EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_NONE) << "no in, out, optional or default";
        continue;
      }
      EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT) << p;
      ASSERT_NE(e.paramdesc.pparamdescex, nullptr);
      const VARIANT& value = e.paramdesc.pparamdescex->varDefaultValue;
      EXPECT_EQ(V_VT(&value), VT_I4);
      EXPECT_EQ(V_I4(&value), 0);
    }
    const Documentation doc = Document(info, m.id);
    EXPECT_EQ(doc.name, m.name);
    EXPECT_FALSE(doc.hasDoc) << "no member has a help string";
    EXPECT_EQ(doc.context, 0u);
    // Names find the member.
    MEMBERID id = 0;
    LPOLESTR asked[] = {const_cast<LPOLESTR>(m.name)};
    EXPECT_EQ(info->GetIDsOfNames(asked, 1, &id), S_OK);
    EXPECT_EQ(id, m.id);
  }
  for (auto& [desc, names] : functions) info->ReleaseFuncDesc(desc);
}

// The properties of a dispinterface in order, row by row, each with flags (and read-only ones
// VARFLAG_FREADONLY), and no more.
void ExpectProperties(ITypeInfo* info, const std::vector<Property>& properties, WORD flags) {
  for (UINT i = 0; i < properties.size(); ++i) {
    const Property& p = properties[i];
    SCOPED_TRACE(Narrow(p.name));
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
    EXPECT_EQ(v->memid, p.id);
    EXPECT_EQ(v->varkind, VAR_DISPATCH);
    EXPECT_EQ(v->elemdescVar.tdesc.vt, p.type);
    EXPECT_EQ(v->wVarFlags, flags | (p.readOnly ? VARFLAG_FREADONLY : 0));
    info->ReleaseVarDesc(v);
    const Documentation doc = Document(info, p.id);
    EXPECT_EQ(doc.name, p.name);
    EXPECT_FALSE(doc.hasDoc);
  }
  VARDESC* extra = nullptr;
  EXPECT_NE(info->GetVarDesc(static_cast<UINT>(properties.size()), &extra), S_OK);
}

// The members of _DJkVariantOCX, _DJkVariantText and _DJkVariantNode, row by row.
void ExpectPublishedMembers(ITypeLib* lib) {
  ComPtr<ITypeInfo> text = TypeAt(lib, 3);
  ASSERT_TRUE(text);
  {
    SCOPED_TRACE("_DJkVariantText");
    ExpectMethods(text.Get(), TextMethods());
  }
  ComPtr<ITypeInfo> node = TypeAt(lib, 5);
  ASSERT_TRUE(node);
  {
    SCOPED_TRACE("_DJkVariantNode");
    ExpectMethods(node.Get(), NodeMethods());
    ExpectProperties(node.Get(), NodeProperties(), 0);
  }
  ComPtr<ITypeInfo> info = TypeAt(lib, 0);
  ASSERT_TRUE(info);
  {
    Attributes a(info.Get());
    EXPECT_EQ(a->cVars, 24);
  }
  // Functions: the 20 methods in order.
  ExpectMethods(info.Get(), Methods());

  // Variables: the 24 properties in order, none browsable.
  ExpectProperties(info.Get(), Properties(), VARFLAG_FNONBROWSABLE);

  // No member at DISPID 0: the interface has no default member.
  BstrOwner none;
  EXPECT_NE(info->GetDocumentation(DISPID_VALUE, none.Put(), nullptr, nullptr, nullptr), S_OK);
}

TEST(TypeLibrary, ModuleResourceCarriesEveryFact) {
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE loads the file without registering it, so this test leaves the registration that
  // the next one reads as it was.
  ASSERT_EQ(LoadTypeLibEx(ModuleFile().c_str(), REGKIND_NONE, lib.Put()), S_OK);
  ExpectPublishedLibrary(lib.Get());
  ExpectPublishedMembers(lib.Get());
}

TEST(TypeLibrary, RegisteredCopyIsTheModulesOwn) {
  ComPtr<ITypeLib> lib;
  // Finds the library by GUID and version alone, so the module must have been registered before
  // the test runs.
  ASSERT_EQ(LoadRegTypeLib(LIBID_JKVARIANT_OCXLib, 1794, 2563, 0, lib.Put()), S_OK);
  ExpectPublishedLibrary(lib.Get());
  ExpectPublishedMembers(lib.Get());
  BstrOwner path;
  ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_JKVARIANT_OCXLib, 1794, 2563, 0, path.Put()), S_OK);
  // The registration must point at the module beside the test program, not at a copy elsewhere.
  // Case is ignored (TRUE), as Windows paths do not normally depend on it, and -1 means the
  // strings are null-terminated.
  EXPECT_EQ(CompareStringOrdinal(Text(path.Get()).c_str(), -1, ModuleFile().c_str(), -1, TRUE), CSTR_EQUAL)
      << Narrow(Text(path.Get()));
}

}  // namespace
}  // namespace jk::test
