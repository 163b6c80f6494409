// A late-binding automation client of the registered control: created by ProgID, driven through
// GetIDsOfNames and Invoke only. It runs beside the real jksd7.dll.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#include "shell/guids.h"
#include "tests/shell/control_fixtures.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

class AutomationClient : public ControlByProgId {
 protected:
  // Puts value into the property and expects success.
  void PutOk(const std::wstring& name, VARIANT value) {
    Answer a = client().Put(name, &value);
    VariantClear(&value);
    ASSERT_EQ(a.hr, S_OK) << "put " << Narrow(name);
  }

  // Calls the method and answers whether it returned True.
  bool Succeeds(const std::wstring& name, std::vector<VARIANT*> args) const {
    Answer a = client().Method(name, std::move(args));
    return a.hr == S_OK && a.vt() == VT_BOOL && V_BOOL(&a.result) == VARIANT_TRUE;
  }

  // Makes the control fail once: an Int read of the text "abc".
  void MakeAFailure() {
    PutOk(L"String", Bstr(L"abc"));
    ASSERT_EQ(client().Get(L"Int").hr, S_OK);
    ASSERT_EQ(client().Get(L"GetErrorCode").i4(), 22);
  }
};

TEST_F(AutomationClient, ProgIdNamesTheControlClass) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantCtrl));
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  IDispatch* primary = nullptr;
  ASSERT_EQ(dispatch_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(dispatch_->QueryInterface(DIID__DJkVariantOCX, reinterpret_cast<void**>(&primary)), S_OK);
  ASSERT_EQ(primary->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b) << "one identity";
  a->Release();
  b->Release();
  primary->Release();
}

// The members in DISPID order: the n-th name has DISPID n.
constexpr const wchar_t* kMembers[] = {
    L"jkvar",
    L"Int",
    L"Double",
    L"String",
    L"Date",
    L"Variant",
    L"RefInt",
    L"RefDouble",
    L"RefString",
    L"RefDate",
    L"RefVariant",
    L"RefId",
    L"RefType",
    L"RefSize",
    L"RefNItems",
    L"RefNChildren",
    L"RefJkvar",
    L"Id",
    L"Type",
    L"Size",
    L"NItems",
    L"NChildren",
    L"SetRefPath",
    L"RefAddChild",
    L"RefRemoveChild",
    L"RefMoveUp",
    L"RefMoveDown",
    L"RefMoveNext",
    L"RefMovePrevious",
    L"AddChild",
    L"RemoveChild",
    L"CreateList",
    L"AddListItem",
    L"RemoveListItem",
    L"RefCreateList",
    L"RefAddListItem",
    L"RefRemoveListItem",
    L"GetError",
    L"GetErrorString",
    L"GetErrorCode",
    L"SetRefArray",
    L"SetArray",
    L"Int64",
    L"RefInt64",
};

TEST_F(AutomationClient, EveryNameResolvesToItsDispidWhateverItsCase) {
  ASSERT_EQ(std::size(kMembers), 44u);
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    std::wstring name = kMembers[i];
    const DISPID expected = static_cast<DISPID>(i + 1);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(client().IdOf(name, &id), S_OK) << Narrow(name);
    EXPECT_EQ(id, expected) << Narrow(name);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_EQ(client().Id(name), expected) << Narrow(name);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_EQ(client().Id(name), expected) << Narrow(name);
  }
}

TEST_F(AutomationClient, EveryMemberAnswersByDispidWithItsType) {
  // Result types and argument lists by DISPID; properties are read, methods called.
  LONG code = 0;
  BSTR text = nullptr;
  VARIANT codeRef;
  VariantInit(&codeRef);
  V_VT(&codeRef) = VT_I4 | VT_BYREF;
  V_I4REF(&codeRef) = &code;
  VARIANT textRef;
  VariantInit(&textRef);
  V_VT(&textRef) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&textRef) = &text;
  VARIANT index = I4(-1);
  VARIANT path = Bstr(L"");
  VARIANT type = Bstr(L"I4");
  VARIANT values = I4(1);
  const std::vector<VARIANT*> none;
  const std::vector<VARIANT*> ix{&index};
  const std::vector<VARIANT*> onePath{&path};
  const std::vector<VARIANT*> array{&type, &values};
  const struct {
    VARTYPE type;
    std::vector<VARIANT*> args;
  } members[] = {
      {VT_I4, none},      {VT_I4, none},
      {VT_R8, none},      {VT_BSTR, none},
      {VT_DATE, none},    {VT_I4, none},
      {VT_I4, none},      {VT_R8, none},
      {VT_BSTR, none},    {VT_DATE, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_I4, none},      {VT_I4, none},
      {VT_BOOL, onePath}, {VT_BOOL, ix},
      {VT_BOOL, ix},      {VT_BOOL, none},
      {VT_BOOL, onePath}, {VT_BOOL, none},
      {VT_BOOL, none},    {VT_BOOL, ix},
      {VT_BOOL, ix},      {VT_BOOL, none},
      {VT_BOOL, ix},      {VT_BOOL, ix},
      {VT_BOOL, none},    {VT_BOOL, ix},
      {VT_BOOL, ix},      {VT_BOOL, {&codeRef, &textRef}},
      {VT_BSTR, none},    {VT_I4, none},
      {VT_BOOL, array},   {VT_BOOL, array},
      {VT_I8, none},      {VT_I8, none},
  };
  ASSERT_EQ(std::size(members), 44u);
  PutOk(L"Int", I4(4));  // a root and reference of a 4-byte integer: Variant reads as VT_I4
  for (std::size_t i = 0; i < std::size(members); ++i) {
    const DISPID id = static_cast<DISPID>(i + 1);
    Answer a = client().Call(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, members[i].args);
    EXPECT_EQ(a.hr, S_OK) << Narrow(kMembers[i]);
    EXPECT_EQ(a.vt(), members[i].type) << Narrow(kMembers[i]);
  }
  SysFreeString(text);
  VariantClear(&path);
  VariantClear(&type);
}

TEST_F(AutomationClient, UnknownNamesAreRefused) {
  for (const wchar_t* name : {L"NoSuchMember", L"", L"Int6", L"Int64x", L"In t"}) {
    DISPID id = 1234;
    EXPECT_EQ(client().IdOf(name, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
  }
  // A member name with a parameter name: the member resolves, the parameter does not.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetError"), const_cast<LPOLESTR>(L"errcode")};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 38);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(AutomationClient, DispidsWithoutAMemberAreNotFound) {
  VARIANT value = I4(1);
  for (DISPID id : {DISPID_VALUE, DISPID_UNKNOWN, 45, 1000}) {
    EXPECT_EQ(client().Call(id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}).hr, DISP_E_MEMBERNOTFOUND) << id;
    EXPECT_EQ(client().Call(id, DISPATCH_PROPERTYPUT, {&value}).hr, DISP_E_MEMBERNOTFOUND) << id;
  }
  // A client that reads the control's value the way VBScript does for an object in an expression.
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(
      dispatch_->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
      DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
}

TEST_F(AutomationClient, ResultsCarryTheMembersTypes) {
  PutOk(L"Int", I4(5));
  PutOk(L"Id", I4(6));
  const struct {
    const wchar_t* name;
    VARTYPE type;
  } cases[] = {
      {L"Int", VT_I4},          {L"Int64", VT_I8},
      {L"Double", VT_R8},       {L"String", VT_BSTR},
      {L"Id", VT_I4},           {L"Type", VT_I4},
      {L"Size", VT_I4},         {L"NItems", VT_I4},
      {L"NChildren", VT_I4},    {L"GetErrorString", VT_BSTR},
      {L"GetErrorCode", VT_I4},
  };
  for (const auto& k : cases) {
    Answer a = client().Get(k.name);
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(V_VT(&a.result), k.type) << Narrow(k.name);
  }
  EXPECT_EQ(client().Get(L"Int").i4(), 5);
  EXPECT_EQ(client().Get(L"Int64").i8(), 5);
  EXPECT_EQ(client().Get(L"Double").r8(), 5.0);
  EXPECT_EQ(client().Get(L"String").text(), L"5");
  EXPECT_EQ(client().Get(L"Id").i4(), 6);
  EXPECT_EQ(client().Get(L"Type").i4(), 1);
  EXPECT_EQ(client().Get(L"Size").i4(), 4);

  VARIANT code = I4(0);
  VARIANT text = Bstr(nullptr);
  V_VT(&code) = VT_I4 | VT_BYREF;
  LONG codeValue = -1;
  V_I4REF(&code) = &codeValue;
  BSTR textValue = nullptr;
  V_VT(&text) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&text) = &textValue;
  Answer a = client().Method(L"GetError", {&code, &text});
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(V_VT(&a.result), VT_BOOL);
  EXPECT_EQ(V_BOOL(&a.result), VARIANT_TRUE);
  SysFreeString(textValue);
}

TEST_F(AutomationClient, PutValuesAreCoercedToThePropertysType) {
  const struct {
    const wchar_t* name;
    VARIANT value;
    const wchar_t* asString;
  } cases[] = {
      {L"Int", Bstr(L"12"), L"12"},
      {L"Int", R8(2.5), L"2"},  // coercion rounds half to even
      {L"Int64", Bstr(L"1099511627776"), L"1099511627776"},
      {L"Double", I4(3), L"3"},
      {L"String", R8(2.5), L"2.5"},
      {L"String", I8(-7), L"-7"},
  };
  for (const auto& k : cases) {
    VARIANT v = k.value;
    Answer put = client().Put(k.name, &v);
    VariantClear(&v);
    ASSERT_EQ(put.hr, S_OK);
    Answer s = client().Get(L"String");
    EXPECT_STREQ(V_BSTR(&s.result), k.asString);
  }
}

TEST_F(AutomationClient, ArgumentsThatCannotBeCoercedAreRefusedBeforeTheHandler) {
  PutOk(L"Int", I4(1));
  const struct {
    const wchar_t* name;
    VARIANT value;
    HRESULT hr;
  } cases[] = {
      {L"Int", Bstr(L"abc"), DISP_E_TYPEMISMATCH},
      {L"Double", Bstr(L"x1"), DISP_E_TYPEMISMATCH},
      {L"Int", R8(1099511627776.0), DISP_E_OVERFLOW},
  };
  for (const auto& k : cases) {
    VARIANT v = k.value;
    Answer a = client().Put(k.name, &v);
    VariantClear(&v);
    EXPECT_EQ(a.hr, k.hr);
    EXPECT_EQ(a.argError, 0u);
  }
  EXPECT_EQ(client().Get(L"Int").i4(), 1) << "the root is unchanged";
  EXPECT_EQ(client().Get(L"GetErrorCode").i4(), 0) << "no error recorded";

  // A by-reference parameter of another type: the position of the argument in rgvarg is reported.
  SHORT small = 0;
  VARIANT code;
  VariantInit(&code);
  V_VT(&code) = VT_I2 | VT_BYREF;
  V_I2REF(&code) = &small;
  VARIANT text = Missing();
  Answer a = client().Method(L"GetError", {&code, &text});
  EXPECT_EQ(a.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(a.argError, 1u);
}

TEST_F(AutomationClient, CallsOfTheWrongShapeAreRefused) {
  VARIANT one = I4(1);
  VARIANT two = I4(2);
  const DispatchClient c = client();
  EXPECT_EQ(c.Call(c.Id(L"GetError"), DISPATCH_METHOD, {&one}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(c.Id(L"GetErrorCode"), DISPATCH_METHOD, {&one}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(c.Id(L"Int"), DISPATCH_PROPERTYGET, {&one}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(c.Id(L"Int"), DISPATCH_PROPERTYPUT, {&one, &two}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Call(c.Id(L"GetErrorCode"), DISPATCH_PROPERTYPUT, {&one}).hr, DISP_E_MEMBERNOTFOUND);

  // A put without the DISPID_PROPERTYPUT named argument.
  DISPPARAMS params{&one, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(
      dispatch_->Invoke(c.Id(L"Int"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
      DISP_E_PARAMNOTOPTIONAL);
  // Named arguments on a method.
  DISPID named = 0;
  DISPPARAMS namedParams{&one, &named, 1, 1};
  EXPECT_EQ(dispatch_->Invoke(c.Id(L"GetErrorCode"), IID_NULL, 0, DISPATCH_METHOD, &namedParams, &result,
                              nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  // Interface ids other than IID_NULL.
  DISPPARAMS none{};
  EXPECT_EQ(dispatch_->Invoke(c.Id(L"Int"), IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr),
            DISP_E_UNKNOWNINTERFACE);
  VariantClear(&result);
}

// What a client can observe of the control without changing it (RefJkvar is left out: every read
// of it issues a token).
std::vector<std::wstring> Observe(const DispatchClient& c) {
  std::vector<std::wstring> seen;
  for (const wchar_t* name :
       {L"Type", L"Size", L"NItems", L"NChildren", L"Id", L"String", L"RefType", L"RefSize", L"RefNItems",
        L"RefNChildren", L"RefId", L"RefString", L"GetErrorCode", L"GetErrorString"}) {
    Answer a = c.Get(name);
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &a.result, 0, VT_BSTR);
    seen.push_back(std::wstring(name) + L"=" + (V_VT(&text) == VT_BSTR ? V_BSTR(&text) : L"?"));
    VariantClear(&text);
  }
  return seen;
}

using LiveCountFn = int32_t(__cdecl*)(int32_t);

// jk_live_count of the jksd7.dll that the control loaded into this process.
int32_t LiveSlots() {
  HMODULE core = GetModuleHandleW(L"jksd7.dll");
  if (!core) return -1;
  auto count = reinterpret_cast<LiveCountFn>(reinterpret_cast<void*>(GetProcAddress(core, "jk_live_count")));
  return count ? count(1) : -1;
}

TEST_F(AutomationClient, ArgumentErrorsNameTheArgumentAndReachNoHandler) {
  MakeAFailure();
  ASSERT_TRUE(Succeeds(L"CreateList", {}));
  const std::vector<std::wstring> before = Observe(client());

  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_NE(numbers, nullptr);
  VARIANT array;
  VariantInit(&array);
  V_VT(&array) = VT_ARRAY | VT_I4;
  V_ARRAY(&array) = numbers;
  VARIANT word = Bstr(L"abc");
  VARIANT huge = R8(1e12);
  VARIANT r8 = Bstr(L"R8");
  VARIANT one = I4(1);
  LONG code = 0;
  VARIANT codeRef;
  VariantInit(&codeRef);
  V_VT(&codeRef) = VT_I4 | VT_BYREF;
  V_I4REF(&codeRef) = &code;
  VARIANT wrongRef;  // an I4 variable where a BSTR variable belongs
  VariantInit(&wrongRef);
  V_VT(&wrongRef) = VT_I4 | VT_BYREF;
  V_I4REF(&wrongRef) = &code;

  // args in declaration order; argError counts from the last argument (rgvarg order).
  const struct {
    const wchar_t* member;
    std::vector<VARIANT*> args;
    HRESULT hr;
    UINT argError;
  } cases[] = {
      {L"AddChild", {&word}, DISP_E_TYPEMISMATCH, 0},
      {L"RefAddListItem", {&huge}, DISP_E_OVERFLOW, 0},
      {L"RemoveChild", {&array}, DISP_E_TYPEMISMATCH, 0},
      {L"SetRefPath", {&array}, DISP_E_TYPEMISMATCH, 0},
      {L"SetArray", {&array, &one}, DISP_E_TYPEMISMATCH, 1},
      {L"SetRefArray", {&array, &one}, DISP_E_TYPEMISMATCH, 1},
      {L"GetError", {&codeRef, &wrongRef}, DISP_E_TYPEMISMATCH, 0},
      {L"SetArray", {&r8}, DISP_E_BADPARAMCOUNT, ~0u},
      {L"SetArray", {&r8, &array, &one}, DISP_E_BADPARAMCOUNT, ~0u},
      {L"GetError", {}, DISP_E_BADPARAMCOUNT, ~0u},
      {L"AddChild", {}, DISP_E_BADPARAMCOUNT, ~0u},
      {L"CreateList", {&one}, DISP_E_BADPARAMCOUNT, ~0u},
      {L"RefMoveDown", {&word, &word}, DISP_E_BADPARAMCOUNT, ~0u},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Narrow(k.member) + " with " + std::to_string(k.args.size()) + " arguments");
    Answer a = client().Method(k.member, k.args);
    EXPECT_EQ(a.hr, k.hr);
    if (k.argError != ~0u) {
      EXPECT_EQ(a.argError, k.argError);
    }
    EXPECT_EQ(V_VT(&a.result), VT_EMPTY);
  }
  EXPECT_EQ(Observe(client()), before) << "no handler ran";
  EXPECT_EQ(code, 0) << "no by-reference argument was written";
  VariantClear(&array);
  VariantClear(&word);
  VariantClear(&r8);
}

TEST_F(AutomationClient, PutsOnReadOnlyPropertiesFailWithSetNotSupported) {
  // A list root with two items and a child, the reference on the child, an error in the slot.
  ASSERT_TRUE(Succeeds(L"CreateList", {}));
  VARIANT append = I4(-1);
  ASSERT_TRUE(Succeeds(L"AddListItem", {&append}));
  ASSERT_TRUE(Succeeds(L"AddListItem", {&append}));
  ASSERT_TRUE(Succeeds(L"AddChild", {&append}));
  VARIANT path = Bstr(L"X=2");
  ASSERT_TRUE(Succeeds(L"SetRefPath", {&path}));
  VariantClear(&path);
  PutOk(L"RefString", Bstr(L"abc"));
  ASSERT_EQ(client().Get(L"RefInt").hr, S_OK);
  ASSERT_EQ(client().Get(L"GetErrorCode").i4(), 22);
  const std::vector<std::wstring> before = Observe(client());
  const int32_t slots = LiveSlots();
  ASSERT_GE(slots, 0) << "jksd7.dll is loaded in this process";

  for (const wchar_t* name : {L"RefType", L"RefSize", L"RefNItems", L"RefNChildren", L"RefJkvar", L"Type",
                              L"Size", L"NItems", L"NChildren"}) {
    SCOPED_TRACE(Narrow(name));
    VARIANT v = I4(3);
    Answer with = client().Put(name, &v, true);
    EXPECT_EQ(with.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(with.exception.scode, CTL_E_SETNOTSUPPORTED);
    ASSERT_NE(with.exception.bstrDescription, nullptr);
    EXPECT_NE(std::wstring(with.exception.bstrDescription).find(L"read-only"), std::wstring::npos);
    EXPECT_EQ(V_VT(&with.result), VT_EMPTY);
    Answer without = client().Put(name, &v, false);
    EXPECT_EQ(without.hr, CTL_E_SETNOTSUPPORTED);
    // By DISPID, and whatever the value: even one that could not be coerced.
    VARIANT text = Bstr(L"not a number");
    EXPECT_EQ(client().Call(client().Id(name), DISPATCH_PROPERTYPUT, {&text}, false).hr,
              CTL_E_SETNOTSUPPORTED);
    VariantClear(&text);
    EXPECT_EQ(Observe(client()), before) << "state and error slot untouched";
  }
  EXPECT_EQ(LiveSlots(), slots) << "a refused put of RefJkvar issues no token";
}

TEST_F(AutomationClient, RefInt64PutReachesTheInPlaceAssignment) {
  ASSERT_TRUE(Succeeds(L"CreateList", {}));
  VARIANT append = I4(-1);
  ASSERT_TRUE(Succeeds(L"AddListItem", {&append}));
  ASSERT_TRUE(Succeeds(L"AddListItem", {&append}));
  VARIANT path = Bstr(L"X=1");
  ASSERT_TRUE(Succeeds(L"SetRefPath", {&path}));
  PutOk(L"RefId", I4(77));

  const LONGLONG big = (1LL << 40) + 3;
  PutOk(L"RefInt64", I8(big));
  EXPECT_EQ(client().Get(L"RefInt64").i8(), big);
  EXPECT_EQ(client().Get(L"RefSize").i4(), 8);
  EXPECT_EQ(client().Get(L"RefId").i4(), 77) << "assigned in place: the id stays";
  VARIANT value = I8(-big);
  ASSERT_EQ(client().Call(44, DISPATCH_PROPERTYPUT, {&value}).hr, S_OK) << "by DISPID";
  EXPECT_EQ(client().Get(L"RefInt64").i8(), -big);

  // The root still holds the two items; the second is the one assigned.
  EXPECT_EQ(client().Get(L"NItems").i4(), 2);
  VariantClear(&path);
  path = Bstr(L"X=1");
  ASSERT_TRUE(Succeeds(L"SetRefPath", {&path}));
  VariantClear(&path);
  EXPECT_EQ(client().Get(L"RefString").text(), std::to_wstring(-big));
  EXPECT_EQ(client().Get(L"GetErrorCode").i4(), 0);
}

TEST_F(AutomationClient, GetErrorFillsExactByReferenceArguments) {
  MakeAFailure();
  LONG code = 0;
  BSTR text = SysAllocString(L"held by the caller before");
  VARIANT codeArg;
  VARIANT textArg;
  VariantInit(&codeArg);
  VariantInit(&textArg);
  V_VT(&codeArg) = VT_I4 | VT_BYREF;
  V_I4REF(&codeArg) = &code;
  V_VT(&textArg) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&textArg) = &text;
  Answer a = client().Method(L"GetError", {&codeArg, &textArg});
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(V_BOOL(&a.result), VARIANT_TRUE);
  EXPECT_EQ(code, 22);
  Answer s = client().Method(L"GetErrorString", {});
  EXPECT_STREQ(text, V_BSTR(&s.result));
  EXPECT_EQ(std::wstring(text).rfind(L"jksd7: ", 0), 0u);
  SysFreeString(text);
}

TEST_F(AutomationClient, GetErrorFillsVariablesPassedAsVariants) {
  MakeAFailure();
  // What a script engine passes for GetError(code, msg): its variables, by reference.
  VARIANT codeVar = Bstr(L"text that is no number");  // reused for the output
  VARIANT textVar = I4(99);                           // holds a number before
  VARIANT codeArg;
  VARIANT textArg;
  VariantInit(&codeArg);
  VariantInit(&textArg);
  V_VT(&codeArg) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&codeArg) = &codeVar;
  V_VT(&textArg) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&textArg) = &textVar;
  Answer a = client().Method(L"GetError", {&codeArg, &textArg});
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(V_BOOL(&a.result), VARIANT_TRUE);
  ASSERT_EQ(V_VT(&codeVar), VT_I4);
  EXPECT_EQ(V_I4(&codeVar), 22);
  ASSERT_EQ(V_VT(&textVar), VT_BSTR);
  Answer s = client().Method(L"GetErrorString", {});
  EXPECT_STREQ(V_BSTR(&textVar), V_BSTR(&s.result));
  VariantClear(&textVar);

  // Variables never assigned (Empty) are filled the same way.
  VARIANT emptyCode;
  VariantInit(&emptyCode);
  V_VARIANTREF(&codeArg) = &emptyCode;
  VARIANT emptyText;
  VariantInit(&emptyText);
  V_VARIANTREF(&textArg) = &emptyText;
  ASSERT_EQ(client().Method(L"GetError", {&codeArg, &textArg}).hr, S_OK);
  EXPECT_EQ(V_VT(&emptyCode), VT_I4);
  EXPECT_EQ(V_I4(&emptyCode), 22);
  EXPECT_EQ(V_VT(&emptyText), VT_BSTR);
  EXPECT_STREQ(V_BSTR(&emptyText), V_BSTR(&s.result));
  VariantClear(&emptyText);
}

TEST_F(AutomationClient, GetErrorAcceptsValuesAndLeftOutArguments) {
  MakeAFailure();
  VARIANT code = I4(5);
  VARIANT text = Bstr(L"x");
  Answer byValue = client().Method(L"GetError", {&code, &text});
  EXPECT_EQ(byValue.hr, S_OK);
  EXPECT_EQ(V_BOOL(&byValue.result), VARIANT_TRUE);
  EXPECT_EQ(V_I4(&code), 5) << "a value is not written to";
  VariantClear(&text);

  // Left out: the handler gets null pointers and fills nothing.
  VARIANT missingCode = Missing();
  VARIANT textVar;
  VariantInit(&textVar);
  VARIANT textArg;
  V_VT(&textArg) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&textArg) = &textVar;
  Answer partly = client().Method(L"GetError", {&missingCode, &textArg});
  EXPECT_EQ(partly.hr, S_OK);
  EXPECT_EQ(V_VT(&textVar), VT_BSTR);
  VariantClear(&textVar);
}

// String and RefString give the whole text form of a list at any length and nesting.
TEST_F(AutomationClient, ListTextsComeWhole) {
  const std::wstring a100(100, L'a');
  std::vector<VARIANT> fifty;
  std::wstring fiftyText = L"[";
  for (int i = 0; i < 50; ++i) {
    std::wstring item(48, static_cast<wchar_t>(L'A' + i % 26));
    item[0] = static_cast<wchar_t>(L'0' + i % 10);
    fifty.push_back(Bstr(item.c_str()));
    fiftyText += (i ? L", " : L"") + item;
  }
  fiftyText += L"]";
  const std::wstring x(48, L'x'), y(48, L'y');
  const struct {
    const char* what;
    VARIANT value;
    std::wstring text;
    const wchar_t* inner;  // a path to a member, and its text after
    std::wstring innerText;
  } cases[] = {
      {"one text of 100 characters", VariantArray({Bstr(a100.c_str())}), L"[" + a100 + L"]", L"X=0", a100},
      {"50 texts of 48 characters", VariantArray(fifty), fiftyText, L"X=49",
       fiftyText.substr(fiftyText.size() - 49, 48)},
      {"nested lists",
       VariantArray(
           {VariantArray({Bstr(x.c_str()), VariantArray({Bstr(y.c_str()), VariantArray({})})}), I4(7)}),
       L"[[" + x + L", [" + y + L", []]], 7]", L"X=0/X=1", L"[" + y + L", []]"},
      {"an empty list", VariantArray({}), L"[]", L"", L"[]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    PutOk(L"Variant", k.value);
    EXPECT_EQ(client().Get(L"String").text(), k.text);
    EXPECT_EQ(client().Get(L"RefString").text(), k.text) << "the reference is at the root";
    VARIANT path = Bstr(k.inner);
    EXPECT_TRUE(Succeeds(L"SetRefPath", {&path}));
    VariantClear(&path);
    EXPECT_EQ(client().Get(L"RefString").text(), k.innerText);
  }
  ASSERT_TRUE(Succeeds(L"CreateList", {}));
  EXPECT_EQ(client().Get(L"String").text(), L"[]");
  EXPECT_EQ(client().Get(L"GetErrorCode").i4(), 0);
}

TEST_F(AutomationClient, TextCrossesAsTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the Wine runner pins code page 1252";
  PutOk(L"String", Bstr(L"caf\u00e9 \u20ac"));
  EXPECT_EQ(client().Get(L"Size").i4(), 7) << "six narrow bytes and the terminator";
  EXPECT_EQ(client().Get(L"String").text(), L"caf\u00e9 \u20ac");
  PutOk(L"String", Bstr(L"\u4e2d"));  // no form in code page 1252
  EXPECT_EQ(client().Get(L"String").text(), L"?");
  PutOk(L"String", Bstr(nullptr));
  EXPECT_EQ(client().Get(L"Type").i4(), 130);
  EXPECT_EQ(client().Get(L"Size").i4(), 0);
  EXPECT_EQ(client().Get(L"String").text(), L"");
}

}  // namespace
}  // namespace jk::test
