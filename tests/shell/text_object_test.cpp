// The text object JKVARIANTOCX.JkVariantText.1 through IDispatch, beside the registered control and
// the real jksd7.dll: its identity and safety, JSON round trips through controls, its errors, and the
// lifetime of the trees and tokens it hands out (the library's live counts end where they began).
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/live_nodes.h"
#include "tests/shell/control_fixtures.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

class TextObject : public LibrarySuite {
 protected:
  void SetUp() override {
    nodes_ = LiveNodes();
    slots_ = LiveSlots();
    ASSERT_GE(nodes_, 0);
    text_ = CreateByProgId(L"JKVARIANTOCX.JkVariantText.1");
    jk_ = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
    ASSERT_TRUE(text_ && jk_);
  }
  // Whatever a test did, nothing outlives the objects.
  void TearDown() override {
    text_.Reset();
    jk_.Reset();
    EXPECT_EQ(LiveNodes(), nodes_) << "every tree is gone with its objects";
    EXPECT_EQ(LiveSlots(), slots_) << "every token is gone with its objects";
  }

  DispatchClient text() const { return DispatchClient(text_.Get()); }
  DispatchClient control(IDispatch* jk = nullptr) const { return DispatchClient(jk ? jk : jk_.Get()); }

  LONG FromJson(const std::wstring& json) const {
    VARIANT v = Bstr(json);
    Answer a = text().Method(L"FromJson", {&v});
    VariantClear(&v);
    EXPECT_EQ(a.hr, S_OK) << "no member raises an automation error";
    EXPECT_EQ(a.vt(), VT_I4);
    return a.i4();
  }
  // indent nullopt: the argument left out.
  std::wstring ToJson(LONG token, std::optional<LONG> indent = std::nullopt) const {
    VARIANT t = I4(token);
    VARIANT n = I4(indent.value_or(0));
    Answer a = indent ? text().Method(L"ToJson", {&t, &n}) : text().Method(L"ToJson", {&t});
    EXPECT_EQ(a.hr, S_OK) << "no member raises an automation error";
    EXPECT_EQ(a.vt(), VT_BSTR);
    return a.text();
  }
  LONG ErrorCode() const { return text().Method(L"GetErrorCode", {}).i4(); }
  std::wstring ErrorString() const { return text().Method(L"GetErrorString", {}).text(); }

  LONG Jkvar(IDispatch* jk = nullptr) const { return control(jk).Get(L"jkvar").i4(); }
  void Redeem(LONG token, IDispatch* jk = nullptr) const {
    VARIANT t = I4(token);
    ASSERT_EQ(control(jk).Put(L"jkvar", &t).hr, S_OK);
    ASSERT_EQ(control(jk).Get(L"GetErrorCode").i4(), 0) << "the control redeemed the token";
  }
  // The control's value as JSON, through a token of its root.
  std::wstring ControlJson(IDispatch* jk = nullptr) const { return ToJson(Jkvar(jk)); }

  std::int32_t nodes_ = 0;
  std::int32_t slots_ = 0;
  ComPtr<IDispatch> text_;
  ComPtr<IDispatch> jk_;
};

TEST_F(TextObject, IsItsOwnClassWithItsOwnInterfaceAndSafeForScripting) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantText.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantText));
  ComPtr<IDispatch> primary;
  EXPECT_EQ(text_->QueryInterface(DIID__DJkVariantText, primary.PutVoid()), S_OK);
  ComPtr<IUnknown> none;
  EXPECT_EQ(text_->QueryInterface(DIID__DJkVariantOCX, none.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(text_->QueryInterface(IID_IOleObject, none.PutVoid()), E_NOINTERFACE) << "no control, no window";
  EXPECT_EQ(text_->QueryInterface(IID_IPersistStreamInit, none.PutVoid()), E_NOINTERFACE);

  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(text_->QueryInterface(IID_IObjectSafety, safety.PutVoid()), S_OK);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported,
            static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA));
  EXPECT_TRUE(enabled & INTERFACESAFE_FOR_UNTRUSTED_DATA);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                              INTERFACESAFE_FOR_UNTRUSTED_CALLER),
            S_OK);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled), E_NOINTERFACE);

  // Type information: its dispinterface and its coclass, from the registered library.
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(text_->GetTypeInfo(0, 0, info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, DIID__DJkVariantText));
  info->ReleaseTypeAttr(attr);
  ComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(text_->QueryInterface(IID_IProvideClassInfo, classInfo.PutVoid()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.Put()), S_OK);
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_JkVariantText));
  coclass->ReleaseTypeAttr(attr);

  // Its members by DISPID, and none of the control's.
  const wchar_t* members[] = {L"ToJson", L"FromJson", L"GetErrorCode", L"GetErrorString"};
  for (DISPID id = 1; id <= 4; ++id) EXPECT_EQ(text().Id(members[id - 1]), id) << Narrow(members[id - 1]);
  DISPID id = 0;
  EXPECT_EQ(text().IdOf(L"jkvar", &id), DISP_E_UNKNOWNNAME);
  // A fresh object reports no error.
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(ErrorString(), L"");
}

// Texts that read into a tree and write back exactly, as a control holds them in between.
TEST_F(TextObject, TextsRoundTripExactlyThroughAControl) {
  const wchar_t* texts[] = {
      L"null",
      L"42",
      L"-2147483648",
      L"2.5",
      L"\"wide \u00e9\u4e2d text \\\"quoted\\\"\"",
      L"[]",
      L"-0.0",
      L"[1,\"a\",{\"#jk\":\"I2\",\"id\":7,\"value\":3}]",
      L"[[1,[2,[3,null]]],\"\"]",
      L"{\"#jk\":\"I2\",\"id\":200,\"value\":7}",
      L"9007199254740993",
      L"18446744073709551615",
      L"{\"#jk\":\"I8\",\"value\":5}",
      L"{\"#jk\":\"LIST\",\"id\":5,\"items\":[1,2],\"children\":[3,{\"#jk\":\"I4\",\"id\":9,\"value\":4}]}",
      L"{\"#jk\":\"EMPTY\",\"id\":-1,\"children\":[[]]}",
      L"{\"a\":true,\"b\":[1,2.5,\"x\",null],\"c\":{\"d\":false,\"e\":{}}}",
      L"{\"k\":1,\"k\":2,\"\":3}",
  };
  for (const wchar_t* json : texts) {
    SCOPED_TRACE(Narrow(json));
    const LONG token = FromJson(json);
    ASSERT_NE(token, 0) << Narrow(ErrorString());
    Redeem(token);
    EXPECT_EQ(ControlJson(), json);
    EXPECT_EQ(ErrorCode(), 0);
  }
  // What the control sees of some of them.
  Redeem(FromJson(L"{\"#jk\":\"I2\",\"id\":200,\"value\":7,\"children\":[1,2,3]}"));
  EXPECT_EQ(control().Get(L"Id").i4(), 200);
  EXPECT_EQ(control().Get(L"Int").i4(), 7);
  EXPECT_EQ(control().Get(L"NChildren").i4(), 3);
  Redeem(FromJson(L"[true,false,1.0e0]"));
  EXPECT_EQ(control().Get(L"NItems").i4(), 3);
  // An object is a list of its members and a boolean a 2-byte integer, as the control's members see
  // them.
  Redeem(FromJson(L"{\"ok\":true,\"n\":[1,2]}"));
  EXPECT_EQ(control().Get(L"Type").i4(), static_cast<LONG>(NT_LIST));
  EXPECT_EQ(control().Get(L"NItems").i4(), 2);
  Redeem(FromJson(L"true"));
  EXPECT_EQ(control().Get(L"Type").i4(), static_cast<LONG>(NT_INT));
  EXPECT_EQ(control().Get(L"Size").i4(), 2);
  EXPECT_EQ(control().Get(L"Int").i4(), -1);
}

// Objects whose keys an older text form gave meaning to are plain objects like any other: each reads
// as the list of its members, with as many items as it has keys, and writes back as itself.
TEST_F(TextObject, ObjectsWithAnyKeysArePlainObjects) {
  const struct {
    const wchar_t* json;
    LONG members;
  } cases[] = {
      {L"{\"type\":\"I2\",\"value\":7,\"colour\":1}", 3},
      {L"{\"type\":\"I2\",\"value\":7,\"value\":8}", 3},
      {L"{\"type\":\"NUMBER\",\"value\":7}", 2},
      {L"{\"type\":\"I2\",\"value\":\"seven\"}", 2},
      {L"{\"type\":\"I1\",\"value\":200}", 2},
      {L"{\"id\":1}", 1},
      // Almost the typed form: a value its type does not hold, keys out of order, an id of 0, a
      // "name" where a key names the node, an unknown type name.
      {L"{\"#jk\":\"I1\",\"value\":200}", 2},
      {L"{\"#jk\":\"I2\",\"value\":2.5}", 2},
      {L"{\"#jk\":\"I2\",\"value\":7,\"id\":3}", 3},
      {L"{\"#jk\":\"I2\",\"id\":0,\"value\":7}", 3},
      {L"{\"m\":{\"#jk\":\"I2\",\"name\":\"n\",\"value\":7}}", 1},
      {L"{\"#jk\":\"NUMBER\",\"value\":7}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.json));
    const LONG token = FromJson(c.json);
    ASSERT_NE(token, 0) << Narrow(ErrorString());
    Redeem(token);
    EXPECT_EQ(control().Get(L"Type").i4(), static_cast<LONG>(NT_LIST));
    EXPECT_EQ(control().Get(L"NItems").i4(), c.members);
    EXPECT_EQ(ControlJson(), c.json);
  }
}

// Values set through the control come back through text to another control equal.
TEST_F(TextObject, ValuesOfEveryKindCrossBetweenControls) {
  struct Case {
    const wchar_t* property;
    VARIANT value;
  };
  std::vector<Case> cases = {
      {L"Int", I4(-123456)},
      {L"Double", R8(0.1)},
      {L"Double", R8(1e300)},
      {L"Double", R8(-4.9406564584124654e-324)},
      {L"Date", Date(45351.52430555555)},  // a date and a time
      {L"Date", Date(45351.0)},            // a date alone
      {L"String", Bstr(L"narrow caf\u00e9")},
      {L"Int64", I8(-9223372036854775807LL - 1)},
  };
  ComPtr<IDispatch> other = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
  for (Case& c : cases) {
    SCOPED_TRACE(Narrow(c.property));
    ASSERT_EQ(control().Put(c.property, &c.value).hr, S_OK);
    const std::wstring json = ControlJson();
    ASSERT_NE(json, L"") << Narrow(ErrorString());
    Redeem(FromJson(json), other.Get());
    EXPECT_EQ(ControlJson(other.Get()), json) << Narrow(json);
    Answer was = control().Get(c.property);
    Answer is = control(other.Get()).Get(c.property);
    ASSERT_EQ(was.vt(), is.vt());
    EXPECT_EQ(VarCmp(&was.result, &is.result, 0, 0), static_cast<HRESULT>(VARCMP_EQ)) << Narrow(json);
    VariantClear(&c.value);
  }
}

TEST_F(TextObject, AnIndentPutsEveryMemberOnALineOfItsOwn) {
  const std::wstring compact = L"[1,[2,3],{\"#jk\":\"I2\",\"id\":7,\"value\":3}]";
  Redeem(FromJson(compact));
  EXPECT_EQ(ToJson(Jkvar()), compact) << "indent left out";
  EXPECT_EQ(ToJson(Jkvar(), 0), compact);
  for (LONG indent : {1, 2, 4}) {
    SCOPED_TRACE(indent);
    const std::wstring pretty = ToJson(Jkvar(), indent);
    EXPECT_NE(pretty.find(L"\n" + std::wstring(static_cast<std::size_t>(indent), L' ') + L"1,"),
              std::wstring::npos)
        << Narrow(pretty);
    EXPECT_NE(pretty.find(L"\n" + std::wstring(static_cast<std::size_t>(2 * indent), L' ') + L"2,"),
              std::wstring::npos)
        << Narrow(pretty);
    ComPtr<IDispatch> other = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
    Redeem(FromJson(pretty), other.Get());
    EXPECT_EQ(ControlJson(other.Get()), compact);
  }
}

// Malformed or out-of-range text: 0, and the error slot names what and where, without the library's
// prefix; the object stays usable and the refused text leaves no node behind.
TEST_F(TextObject, MalformedTextIsRefusedWithItsPlace) {
  const struct {
    const wchar_t* json;
    LONG code;
    const char* what;  // the text up to the place
  } cases[] = {
      {L"", 22, "JSON: no value"},
      {L"[1,2", 22, "JSON: expected ',' or ']'"},
      {L"[\n1,\n2 3]", 22, "JSON: expected ',' or ']'"},
      {L"{\"a\" 1}", 22, "JSON: "},
      {L"[1] 2", 22, "JSON: text after the value"},
      {L"nul", 22, "JSON: "},
      {L"\"open", 22, "JSON: "},
      {L"{\"#jk\":\"I2\",\"value\":7", 22, "JSON: expected ',' or '}'"},
      {L"[1.8e308]", 34, "JSON: a number beyond the range of reals"},
      {L"{\"#jk\":\"R8\",\"value\":1e400}", 34, "JSON: a number beyond the range of reals"},
  };
  const std::regex place(" at line [0-9]+, column [0-9]+$");
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.json));
    const std::int32_t before = LiveNodes();
    EXPECT_EQ(FromJson(c.json), 0);
    EXPECT_EQ(LiveNodes(), before) << "a refused text leaves no node behind";
    EXPECT_EQ(ErrorCode(), c.code);
    const std::string error = Narrow(ErrorString());
    EXPECT_EQ(error.rfind(c.what, 0), 0u) << error;
    EXPECT_TRUE(std::regex_search(error, place)) << error;
  }
  FromJson(L"[\n1,\n2 3]");
  EXPECT_NE(Narrow(ErrorString()).find(" at line 3, "), std::string::npos) << Narrow(ErrorString());

  // A successful call leaves the slot as it was.
  Redeem(FromJson(L"[1]"));
  EXPECT_EQ(ToJson(Jkvar()), L"[1]");
  EXPECT_EQ(ErrorCode(), 22);
  EXPECT_NE(ErrorString(), L"");
}

TEST_F(TextObject, ATokenThatNamesNothingAnswersEmptyTextWithTheLibrarysError) {
  VARIANT seven = I4(7);
  ASSERT_EQ(control().Put(L"Int", &seven).hr, S_OK);
  const LONG token = Jkvar();
  ASSERT_NE(token, 0);
  EXPECT_EQ(ToJson(token), L"7");
  // Redeemed: the token names nothing any more, for the text object as for a control.
  EXPECT_EQ(ToJson(token), L"");
  EXPECT_EQ(ErrorCode(), 22);
  EXPECT_EQ(ErrorString(), L"jksd7: no live slot has this token");
  EXPECT_EQ(ToJson(0), L"");
  EXPECT_EQ(ErrorCode(), 22);
  // A negative indent is refused, and the token with it.
  EXPECT_EQ(ToJson(Jkvar(), -1), L"");
  EXPECT_EQ(Narrow(ErrorString()).rfind("JSON: ", 0), 0u) << Narrow(ErrorString());
  // Arguments that cannot be coerced fail the Invoke as for every member, not through the slot.
  VARIANT word = Bstr(L"word");
  EXPECT_EQ(text().Method(L"ToJson", {&word}).hr, DISP_E_TYPEMISMATCH);
  VariantClear(&word);
  VARIANT t = I4(1), n = I4(0), extra = I4(0);
  EXPECT_EQ(text().Method(L"ToJson", {&t, &n, &extra}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(text().Method(L"ToJson", {}).hr, DISP_E_BADPARAMCOUNT);
}

// A FromJson token lives until it is redeemed, the object's next FromJson, or the object's end; a
// redeemed tree lives on in its control.
TEST_F(TextObject, TokensAndTreesEndWithTheirHolders) {
  const std::int32_t nodes = LiveNodes();
  const LONG first = FromJson(L"[1,[2,3],{\"#jk\":\"I4\",\"id\":4,\"value\":5,\"children\":[6]}]");
  ASSERT_NE(first, 0);
  EXPECT_GT(LiveNodes(), nodes);
  EXPECT_EQ(LiveSlots(), slots_ + 1);
  const LONG second = FromJson(L"[7]");
  ASSERT_NE(second, 0);
  EXPECT_EQ(LiveSlots(), slots_ + 1) << "the first token ended with its tree";
  VARIANT t = I4(first);
  {
    ComPtr<IDispatch> refused = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
    ASSERT_EQ(control(refused.Get()).Put(L"jkvar", &t).hr, S_OK);
    EXPECT_EQ(control(refused.Get()).Get(L"GetErrorCode").i4(), 22) << "the first token names nothing";
  }
  Redeem(second);
  EXPECT_EQ(LiveSlots(), slots_);

  // The text object goes; the control keeps the redeemed tree.
  text_.Reset();
  EXPECT_EQ(control().Get(L"NItems").i4(), 1);
  text_ = CreateByProgId(L"JKVARIANTOCX.JkVariantText.1");
  EXPECT_EQ(ControlJson(), L"[7]");

  // An unredeemed token ends with the object that issued it.
  ASSERT_NE(FromJson(L"[[[[1]]]]"), 0);
  EXPECT_EQ(LiveSlots(), slots_ + 1);
  text_.Reset();
  EXPECT_EQ(LiveSlots(), slots_);
  jk_.Reset();
  EXPECT_EQ(LiveNodes(), nodes);
}

}  // namespace
}  // namespace jk::test
