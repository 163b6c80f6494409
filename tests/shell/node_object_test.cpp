// The node object JKVARIANTOCX.JkVariantNode.1 through IDispatch, beside the registered control and
// the real jksd7.dll: its identity and safety, members by name and by position (missing names,
// positions out of range, duplicates), chained gets and puts over a document read from JSON, nodes
// shared with controls by tokens, its errors, and the references it holds (the library's live counts
// end where they began).
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "shell/guids.h"
#include "tests/live_nodes.h"
#include "tests/shell/control_fixtures.h"
#include "tests/shell/dispatch_client.h"

namespace jk::test {
namespace {

// A key or a value for Item: a name, or a position.
struct Key {
  std::wstring name;
  LONG position = -1;
  bool byName = true;
};
Key Name(const wchar_t* n) {
  return {n, -1, true};
}
Key At(LONG position) {
  return {L"", position, false};
}
VARIANT KeyVariant(const Key& k) {
  return k.byName ? Bstr(k.name) : I4(k.position);
}

// A VARIANT as text, for comparing results of any type: VT_TYPE:value.
std::wstring Shown(const VARIANT& v) {
  if (V_VT(&v) == VT_EMPTY) return L"Empty";
  if (V_VT(&v) == VT_NULL) return L"Null";
  if (V_VT(&v) == VT_DISPATCH) return L"Object";
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR)))
    return L"<" + std::to_wstring(V_VT(&v)) + L">";
  std::wstring out =
      std::to_wstring(V_VT(&v)) + L":" + std::wstring(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
  VariantClear(&text);
  return out;
}

class NodeObject : public LibrarySuite {
 protected:
  void SetUp() override {
    nodes_ = LiveNodes();
    slots_ = LiveSlots();
    ASSERT_GE(nodes_, 0);
    node_ = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
    jk_ = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
    ASSERT_TRUE(node_ && jk_);
  }
  // Whatever a test did, no node and no token outlives the objects.
  void TearDown() override {
    node_.Reset();
    jk_.Reset();
    EXPECT_EQ(LiveNodes(), nodes_) << "every node is given back with its objects";
    EXPECT_EQ(LiveSlots(), slots_) << "every token is gone with its objects";
  }

  static DispatchClient On(IDispatch* n) { return DispatchClient(n); }
  IDispatch* n() const { return node_.Get(); }

  // Item(key) get, as scripts call the default member.
  static Answer Item(IDispatch* n, const Key& key) {
    VARIANT k = KeyVariant(key);
    Answer a = On(n).Call(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&k});
    VariantClear(&k);
    EXPECT_EQ(a.hr, S_OK) << "no member raises an automation error";
    return a;
  }
  // The node object Item hands out for a member that holds members.
  static ComPtr<IDispatch> Object(IDispatch* n, const Key& key) {
    Answer a = Item(n, key);
    EXPECT_EQ(a.vt(), VT_DISPATCH) << Narrow(key.name) << key.position;
    if (a.vt() != VT_DISPATCH) return {};
    return ComPtr<IDispatch>::Share(V_DISPATCH(&a.result));
  }
  // Item gets along keys, each from the object the last one handed out.
  static std::wstring Walk(IDispatch* n, const std::vector<Key>& keys) {
    ComPtr<IDispatch> at = ComPtr<IDispatch>::Share(n);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      at = Object(at.Get(), keys[i]);
      if (!at) return L"<no object>";
    }
    return Shown(Item(at.Get(), keys.back()).result);
  }
  static HRESULT PutItem(IDispatch* n, const Key& key, VARIANT value) {
    VARIANT k = KeyVariant(key);
    Answer a = On(n).Call(DISPID_VALUE, DISPATCH_PROPERTYPUT, {&k, &value});
    VariantClear(&k);
    VariantClear(&value);
    return a.hr;
  }
  // Set n(key) = object, as VBScript puts an object.
  static HRESULT PutRefItem(IDispatch* n, const Key& key, IDispatch* object) {
    VARIANT k = KeyVariant(key);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_DISPATCH;
    V_DISPATCH(&value) = object;
    Answer a = On(n).Call(DISPID_VALUE, DISPATCH_PROPERTYPUTREF, {&k, &value});
    VariantClear(&k);
    return a.hr;
  }
  static Answer Call(IDispatch* n, const wchar_t* method, std::vector<VARIANT> args = {}) {
    std::vector<VARIANT*> pointers;
    for (VARIANT& a : args) pointers.push_back(&a);
    Answer a = On(n).Method(method, pointers);
    for (VARIANT& v : args) VariantClear(&v);
    EXPECT_EQ(a.hr, S_OK) << Narrow(method) << ": no member raises an automation error";
    return a;
  }
  static bool Bool(const Answer& a) {
    EXPECT_EQ(a.vt(), VT_BOOL);
    return a.vt() == VT_BOOL && V_BOOL(&a.result) == VARIANT_TRUE;
  }
  static LONG Count(IDispatch* n) { return On(n).Get(L"Count").i4(); }
  static bool FromJson(IDispatch* n, const std::wstring& json) {
    return Bool(Call(n, L"FromJson", {Bstr(json)}));
  }
  static std::wstring ToJson(IDispatch* n) { return Call(n, L"ToJson").text(); }
  static LONG ErrorCode(IDispatch* n) { return Call(n, L"GetErrorCode").i4(); }
  static std::wstring ErrorString(IDispatch* n) { return Call(n, L"GetErrorString").text(); }

  std::int32_t nodes_ = 0;
  std::int32_t slots_ = 0;
  ComPtr<IDispatch> node_;
  ComPtr<IDispatch> jk_;
};

// The text of a small document as services send them.
constexpr wchar_t kApiText[] =
    LR"({"data":{"items":[{"name":"first","n":1,"ok":true},{"name":"second","n":2.5,"ok":false,"none":null}],)"
    LR"("total":2,"tags":["a","b"]},"status":"ok"})";

TEST_F(NodeObject, IsItsOwnClassWithItsOwnInterfaceAndSafeForScripting) {
  for (const wchar_t* progId : {L"JKVARIANTOCX.JkVariantNode.1", L"JKVARIANTOCX.JkVariantNode"}) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << Narrow(progId);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_JkVariantNode)) << Narrow(progId);
  }
  ComPtr<IDispatch> primary;
  EXPECT_EQ(node_->QueryInterface(DIID__DJkVariantNode, primary.PutVoid()), S_OK);
  ComPtr<IUnknown> none;
  EXPECT_EQ(node_->QueryInterface(DIID__DJkVariantText, none.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(node_->QueryInterface(IID_IOleObject, none.PutVoid()), E_NOINTERFACE) << "no control, no window";
  EXPECT_EQ(node_->QueryInterface(IID_IPersistStreamInit, none.PutVoid()), E_NOINTERFACE);
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(node_->QueryInterface(IID_IObjectSafety, safety.PutVoid()), S_OK);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported,
            static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA));

  ComPtr<ITypeInfo> info;
  ASSERT_EQ(node_->GetTypeInfo(0, 0, info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, DIID__DJkVariantNode));
  info->ReleaseTypeAttr(attr);
  ComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(node_->QueryInterface(IID_IProvideClassInfo, classInfo.PutVoid()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.Put()), S_OK);
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_JkVariantNode));
  coclass->ReleaseTypeAttr(attr);

  // Its members by DISPID: Item the default member, and none of the control's.
  const struct {
    const wchar_t* name;
    DISPID id;
  } members[] = {{L"Item", DISPID_VALUE},
                 {L"Count", 2},
                 {L"Exists", 3},
                 {L"Add", 4},
                 {L"Remove", 5},
                 {L"RemoveAll", 6},
                 {L"Name", 7},
                 {L"Id", 8},
                 {L"Type", 9},
                 {L"IsObject", 10},
                 {L"jkvar", 11},
                 {L"ToJson", 12},
                 {L"FromJson", 13},
                 {L"GetErrorCode", 14},
                 {L"GetErrorString", 15},
                 {L"_NewEnum", DISPID_NEWENUM},
                 {L"Keys", 17},
                 {L"Items", 18},
                 {L"Value", 19},
                 {L"Path", 20}};
  for (const auto& m : members) EXPECT_EQ(On(n()).Id(m.name), m.id) << Narrow(m.name);
  DISPID id = 0;
  EXPECT_EQ(On(n()).IdOf(L"RefPath", &id), DISP_E_UNKNOWNNAME);
  VARIANT key = I4(0);
  EXPECT_EQ(On(n()).Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&key}).hr, DISP_E_MEMBERNOTFOUND)
      << "Item answers to DISPID 0 only";

  // A new object stands for a new empty JSON object.
  EXPECT_EQ(Count(n()), 0);
  EXPECT_TRUE(Bool(On(n()).Get(L"IsObject")));
  EXPECT_EQ(On(n()).Get(L"Type").i4(), 128) << "a list, as the control's Type says";
  EXPECT_EQ(ToJson(n()), L"{}");
  EXPECT_EQ(ErrorCode(n()), 0);
  EXPECT_EQ(ErrorString(n()), L"");
}

// Chained gets read a document as a script reads one: containers as node objects, every other
// value as the VARIANT the control's Variant gives, booleans as Booleans and null as Null.
TEST_F(NodeObject, ChainedGetsReadADocumentReadFromJson) {
  ASSERT_TRUE(FromJson(n(), kApiText)) << Narrow(ErrorString(n()));
  const struct {
    std::vector<Key> keys;
    std::wstring shown;
  } cases[] = {
      {{Name(L"status")}, L"8:ok"},
      {{Name(L"data"), Name(L"total")}, L"3:2"},
      {{Name(L"data"), Name(L"items"), At(0), Name(L"name")}, L"8:first"},
      {{Name(L"data"), Name(L"items"), At(1), Name(L"name")}, L"8:second"},
      {{Name(L"data"), Name(L"items"), At(0), Name(L"n")}, L"3:1"},
      {{Name(L"data"), Name(L"items"), At(1), Name(L"n")}, L"5:2.5"},
      {{Name(L"data"), Name(L"items"), At(0), Name(L"ok")}, L"11:True"},
      {{Name(L"data"), Name(L"items"), At(1), Name(L"ok")}, L"11:False"},
      {{Name(L"data"), Name(L"items"), At(1), Name(L"none")}, L"Null"},
      {{Name(L"data"), Name(L"items"), At(1), At(3)}, L"Null"},
      {{Name(L"data"), Name(L"tags"), At(1)}, L"8:b"},
      {{At(0), At(2), At(0)}, L"8:a"},
      {{At(0), At(1)}, L"3:2"},
      {{At(1)}, L"8:ok"},
      {{Name(L"data"), Name(L"items")}, L"Object"},
  };
  for (const auto& c : cases) {
    std::wstring trace;
    for (const Key& k : c.keys)
      trace += k.byName ? L"(\"" + k.name + L"\")" : L"(" + std::to_wstring(k.position) + L")";
    SCOPED_TRACE(Narrow(trace));
    EXPECT_EQ(Walk(n(), c.keys), c.shown);
  }
  EXPECT_EQ(ErrorCode(n()), 0);

  // What the objects of the containers tell of their nodes.
  ComPtr<IDispatch> data = Object(n(), Name(L"data"));
  ComPtr<IDispatch> items = Object(data.Get(), Name(L"items"));
  ASSERT_TRUE(data && items);
  EXPECT_EQ(Count(n()), 2);
  EXPECT_EQ(Count(data.Get()), 3);
  EXPECT_EQ(Count(items.Get()), 2);
  EXPECT_EQ(On(data.Get()).Get(L"Name").text(), L"data");
  EXPECT_EQ(On(items.Get()).Get(L"Name").text(), L"items");
  EXPECT_EQ(On(n()).Get(L"Name").text(), L"") << "the root has no name";
  EXPECT_TRUE(Bool(On(data.Get()).Get(L"IsObject")));
  EXPECT_FALSE(Bool(On(items.Get()).Get(L"IsObject"))) << "an array is a plain list";
  EXPECT_EQ(On(items.Get()).Get(L"Type").i4(), 128);
  // A member's text is the one its container writes under its name.
  EXPECT_EQ(ToJson(items.Get()),
            LR"([{"name":"first","n":1,"ok":true},{"name":"second","n":2.5,"ok":false,"none":null}])");
  EXPECT_EQ(ToJson(Object(items.Get(), At(1)).Get()), LR"({"name":"second","n":2.5,"ok":false,"none":null})");
  VARIANT two = I4(2);
  EXPECT_EQ(
      Call(data.Get(), L"ToJson", {two}).text(),
      L"{\n  \"items\": [\n    {\n      \"name\": \"first\",\n      \"n\": 1,\n      \"ok\": true\n    },\n"
      L"    {\n      \"name\": \"second\",\n      \"n\": 2.5,\n      \"ok\": false,\n      \"none\": null\n  "
      L"  }\n"
      L"  ],\n  \"total\": 2,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  // A name that would read as the typed form's key is written with the node.
  ComPtr<IDispatch> odd = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_TRUE(FromJson(odd.Get(), LR"({"#jk":[1]})"));
  ComPtr<IDispatch> typedName = Object(odd.Get(), Name(L"#jk"));
  ASSERT_TRUE(typedName);
  EXPECT_EQ(ToJson(typedName.Get()), LR"({"#jk":"LIST","name":"#jk","items":[1]})");
  EXPECT_TRUE(Bool(Call(data.Get(), L"Exists", {Bstr(L"tags")})));
  EXPECT_FALSE(Bool(Call(data.Get(), L"Exists", {Bstr(L"Tags")}))) << "names compare exactly";
  EXPECT_EQ(ErrorCode(data.Get()), 0) << "a missing name is an answer of Exists, no failure";
}

// A key that names no member reads Empty and records why; the slot keeps it through later
// successes, as the control's slot does.
TEST_F(NodeObject, MissingNamesAndPositionsOutOfRangeReadEmptyAndRecordWhy) {
  ASSERT_TRUE(FromJson(n(), LR"({"a":1,"b":[10,20]})"));
  ComPtr<IDispatch> list = Object(n(), Name(L"b"));
  ASSERT_TRUE(list);
  const struct {
    IDispatch* object;
    VARIANT key;
    LONG code;
  } cases[] = {
      {n(), Bstr(L"missing"), JK_ESRCH}, {n(), Bstr(L""), JK_ESRCH},     {n(), I4(2), JK_ERANGE},
      {n(), I4(-1), JK_ERANGE},          {list.Get(), I4(2), JK_ERANGE}, {list.Get(), Bstr(L"a"), JK_ESRCH},
      {n(), VARIANT{}, JK_EINVAL},  // Empty is no key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(Shown(c.key)));
    VARIANT key = c.key;
    Answer a = On(c.object).Call(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&key});
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.vt(), VT_EMPTY);
    EXPECT_EQ(ErrorCode(c.object), c.code);
    EXPECT_NE(ErrorString(c.object), L"");
    VariantClear(&key);
  }
  // A number of another type is a position; a success leaves the slot as it was.
  VARIANT real = R8(1.0);
  Answer one = On(list.Get()).Call(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&real});
  EXPECT_EQ(Shown(one.result), L"3:20");
  EXPECT_EQ(ErrorCode(list.Get()), JK_ESRCH);
  // Nothing was made or changed by the reads.
  EXPECT_EQ(ToJson(n()), LR"({"a":1,"b":[10,20]})");
}

// JSON keeps every member of a name: Item and Exists find the first, positions reach each, Remove
// takes the first away and Add appends another.
TEST_F(NodeObject, DuplicateNamesFindTheFirstAndPositionsReachEvery) {
  ASSERT_TRUE(FromJson(n(), LR"({"a":1,"b":2,"a":3})"));
  EXPECT_EQ(Count(n()), 3);
  EXPECT_EQ(Shown(Item(n(), Name(L"a")).result), L"3:1");
  EXPECT_EQ(Shown(Item(n(), At(2)).result), L"3:3");
  EXPECT_TRUE(Bool(Call(n(), L"Remove", {Bstr(L"a")})));
  EXPECT_EQ(ToJson(n()), LR"({"b":2,"a":3})");
  EXPECT_EQ(Shown(Item(n(), Name(L"a")).result), L"3:3");
  EXPECT_TRUE(Bool(Call(n(), L"Add", {Bstr(L"b"), I4(4)})));
  EXPECT_EQ(ToJson(n()), LR"({"b":2,"a":3,"b":4})");
  EXPECT_EQ(Shown(Item(n(), Name(L"b")).result), L"3:2");
  EXPECT_TRUE(Bool(Call(n(), L"Remove", {I4(2)})));
  EXPECT_EQ(ToJson(n()), LR"({"b":2,"a":3})");
  EXPECT_EQ(ErrorCode(n()), 0);

  // What cannot be removed is refused and recorded; nothing changes.
  const struct {
    VARIANT key;
    LONG code;
  } refused[] = {{Bstr(L"c"), JK_ESRCH}, {I4(2), JK_ERANGE}, {I4(-1), JK_ERANGE}};
  for (const auto& r : refused) {
    SCOPED_TRACE(Narrow(Shown(r.key)));
    EXPECT_FALSE(Bool(Call(n(), L"Remove", {r.key})));
    EXPECT_EQ(ErrorCode(n()), r.code);
  }
  EXPECT_EQ(ToJson(n()), LR"({"b":2,"a":3})");
}

// A put writes the member in place, keeping its name; a name no member has is added at the end;
// Booleans become JSON's true and false.
TEST_F(NodeObject, PutsWriteMembersInPlaceAndAddMissingNames) {
  EXPECT_EQ(PutItem(n(), Name(L"x"), I4(5)), S_OK);
  EXPECT_EQ(PutItem(n(), Name(L"s"), Bstr(L"text")), S_OK);
  VARIANT yes;
  VariantInit(&yes);
  V_VT(&yes) = VT_BOOL;
  V_BOOL(&yes) = VARIANT_TRUE;
  EXPECT_EQ(PutItem(n(), Name(L"b"), yes), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"x":5,"s":"text","b":true})");
  EXPECT_EQ(PutItem(n(), Name(L"x"), R8(7.5)), S_OK);
  V_BOOL(&yes) = VARIANT_FALSE;
  EXPECT_EQ(PutItem(n(), At(1), yes), S_OK);
  EXPECT_EQ(PutItem(n(), Name(L"b"), VARIANT{}), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"x":7.5,"s":false,"b":null})");
  EXPECT_EQ(Shown(Item(n(), Name(L"s")).result), L"11:False");
  EXPECT_EQ(ErrorCode(n()), 0);

  // An array put becomes a list member that reads back as a node object; puts through that object
  // change the node the parent holds.
  EXPECT_EQ(PutItem(n(), Name(L"list"), VariantArray({I4(1), Bstr(L"two")})), S_OK);
  ComPtr<IDispatch> list = Object(n(), Name(L"list"));
  ASSERT_TRUE(list);
  EXPECT_EQ(PutItem(list.Get(), At(0), I4(9)), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"x":7.5,"s":false,"b":null,"list":[9,"two"]})");

  // Script integers narrower than 4 bytes (VBScript's Integer and Byte) write as plain numbers, at
  // any depth of arrays, by value or by reference.
  ComPtr<IDispatch> small = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  VARIANT variable = Scalar<SHORT>(VT_I2, 8);
  EXPECT_EQ(PutItem(small.Get(), Name(L"i2"), Scalar<SHORT>(VT_I2, 5)), S_OK);
  EXPECT_EQ(PutItem(small.Get(), Name(L"byte"), Scalar<BYTE>(VT_UI1, 200)), S_OK);
  EXPECT_EQ(PutItem(small.Get(), Name(L"ref"), RefTo(&variable)), S_OK);
  EXPECT_EQ(PutItem(small.Get(), Name(L"list"),
                    VariantArray({Scalar<SHORT>(VT_I2, -3), VariantArray({Scalar<signed char>(VT_I1, 4)})})),
            S_OK);
  EXPECT_TRUE(Bool(Call(small.Get(), L"Add", {Bstr(L"added"), Scalar<USHORT>(VT_UI2, 6)})));
  EXPECT_EQ(ToJson(small.Get()), LR"({"i2":5,"byte":200,"ref":8,"list":[-3,[4]],"added":6})");
  EXPECT_EQ(V_I2(&variable), 8) << "the caller's variable is not changed";
  EXPECT_EQ(PutItem(small.Get(), Name(L"typed"), TypedArray<SHORT>(VT_I2, {1, 2})), S_OK);
  EXPECT_EQ(Walk(small.Get(), {Name(L"typed")}), L"<8194>") << "a typed array keeps its element type";

  // A position past the last member adds nothing: it is refused and recorded.
  EXPECT_EQ(PutItem(list.Get(), At(2), I4(3)), S_OK);
  EXPECT_EQ(ErrorCode(list.Get()), JK_ERANGE);
  EXPECT_EQ(Count(list.Get()), 2);
  // A missing name on a node that holds no list cannot be added; a scalar has no members to add to.
  ComPtr<IDispatch> scalar = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_TRUE(FromJson(scalar.Get(), L"5"));
  EXPECT_EQ(PutItem(scalar.Get(), Name(L"y"), I4(1)), S_OK);
  EXPECT_NE(ErrorCode(scalar.Get()), 0);
  EXPECT_EQ(ToJson(scalar.Get()), L"5");
}

// Add appends named and unnamed members; RemoveAll empties the node, which stays what it was.
TEST_F(NodeObject, AddRemoveAndRemoveAllKeepTheNodeItself) {
  EXPECT_TRUE(Bool(Call(n(), L"Add", {Bstr(L"k"), Bstr(L"v")})));
  EXPECT_TRUE(Bool(Call(n(), L"Add", {Bstr(L"k"), I4(2)})));
  EXPECT_EQ(Count(n()), 2);
  EXPECT_EQ(ToJson(n()), LR"({"k":"v","k":2})");
  ASSERT_TRUE(Bool(Call(n(), L"RemoveAll")));
  EXPECT_EQ(Count(n()), 0);
  EXPECT_TRUE(Bool(On(n()).Get(L"IsObject"))) << "still an object";
  EXPECT_EQ(ToJson(n()), L"{}");

  ASSERT_TRUE(FromJson(n(), L"[1,2,3]"));
  VARIANT id = I4(77);
  ASSERT_EQ(On(n()).Put(L"Id", &id).hr, S_OK);
  EXPECT_EQ(On(n()).Get(L"Id").i4(), 77);
  EXPECT_TRUE(Bool(Call(n(), L"Add", {Bstr(L""), I4(4)}))) << "an unnamed member";
  EXPECT_EQ(Count(n()), 4);
  EXPECT_TRUE(Bool(Call(n(), L"RemoveAll")));
  EXPECT_EQ(Count(n()), 0);
  EXPECT_FALSE(Bool(On(n()).Get(L"IsObject")));
  EXPECT_EQ(On(n()).Get(L"Id").i4(), 77) << "the node keeps its id";
  EXPECT_TRUE(Bool(Call(n(), L"RemoveAll"))) << "nothing to remove";
  EXPECT_EQ(ErrorCode(n()), 0);

  // Read-only properties refuse a put as the control's do.
  VARIANT five = I4(5);
  for (const wchar_t* property : {L"Count", L"Type", L"IsObject", L"Name"}) {
    Answer a = On(n()).Put(property, &five);
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION) << Narrow(property);
    EXPECT_EQ(a.exception.scode, CTL_E_SETNOTSUPPORTED) << Narrow(property);
  }
}

// A node object and a control share one node through tokens: each sees the other's changes.
TEST_F(NodeObject, SharesNodesWithControlsThroughTokens) {
  DispatchClient jk(jk_.Get());
  VARIANT value = VariantArray({I4(1), Bstr(L"two"), VariantArray({R8(3.5)})});
  ASSERT_EQ(jk.Put(L"Variant", &value).hr, S_OK);
  VariantClear(&value);
  VARIANT token = I4(jk.Get(L"jkvar").i4());
  ASSERT_EQ(On(n()).Put(L"jkvar", &token).hr, S_OK);
  EXPECT_EQ(ErrorCode(n()), 0);
  EXPECT_EQ(Count(n()), 3);
  EXPECT_EQ(Shown(Item(n(), At(1)).result), L"8:two");
  EXPECT_EQ(Walk(n(), {At(2), At(0)}), L"5:3.5");
  EXPECT_EQ(PutItem(n(), At(0), I4(10)), S_OK);
  VARIANT path = Bstr(L"X=0");
  ASSERT_EQ(jk.Method(L"SetRefPath", {&path}).hr, S_OK);
  VariantClear(&path);
  EXPECT_EQ(jk.Get(L"RefInt").i4(), 10) << "the control sees the object's put";
  VARIANT eleven = I4(11);
  ASSERT_EQ(jk.Put(L"RefInt", &eleven).hr, S_OK);
  EXPECT_EQ(Shown(Item(n(), At(0)).result), L"3:11") << "the object sees the control's put";

  // The other way: a control takes the node of a member object.
  ComPtr<IDispatch> other = CreateByProgId(L"JKVARIANTOCX.JkVariantCtrl.1");
  ComPtr<IDispatch> inner = Object(n(), At(2));
  ASSERT_TRUE(inner);
  VARIANT innerToken = I4(On(inner.Get()).Get(L"jkvar").i4());
  ASSERT_EQ(DispatchClient(other.Get()).Put(L"jkvar", &innerToken).hr, S_OK);
  EXPECT_EQ(DispatchClient(other.Get()).Get(L"NItems").i4(), 1);
  EXPECT_TRUE(Bool(Call(inner.Get(), L"Add", {Bstr(L""), I4(4)})));
  EXPECT_EQ(DispatchClient(other.Get()).Get(L"NItems").i4(), 2);

  // The text object redeems the object's tokens, and the object the text object's.
  ComPtr<IDispatch> text = CreateByProgId(L"JKVARIANTOCX.JkVariantText.1");
  VARIANT mine = I4(On(n()).Get(L"jkvar").i4());
  EXPECT_EQ(Call(text.Get(), L"ToJson", {mine}).text(), ToJson(n()));
  Answer fromText = Call(text.Get(), L"FromJson", {Bstr(LR"({"t":[1]})")});
  ASSERT_EQ(fromText.vt(), VT_I4);
  ComPtr<IDispatch> fromTextNode = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_EQ(On(fromTextNode.Get()).Put(L"jkvar", &fromText.result).hr, S_OK);
  EXPECT_EQ(Walk(fromTextNode.Get(), {Name(L"t"), At(0)}), L"3:1");

  // A token redeemed names nothing more: the object keeps its node and records why.
  VARIANT used = I4(On(n()).Get(L"jkvar").i4());
  ComPtr<IDispatch> taker = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_EQ(On(taker.Get()).Put(L"jkvar", &used).hr, S_OK);
  EXPECT_EQ(Count(taker.Get()), 3);
  ASSERT_EQ(On(taker.Get()).Put(L"jkvar", &used).hr, S_OK);
  EXPECT_EQ(ErrorCode(taker.Get()), JK_EINVAL);
  EXPECT_EQ(Count(taker.Get()), 3);
}

// Each object holds one reference on its node: member objects outlive the object they came from,
// and every node goes when the last object of it goes (TearDown checks the counts).
TEST_F(NodeObject, MemberObjectsHoldTheirNodesAndGiveThemBack) {
  ASSERT_TRUE(FromJson(n(), kApiText));
  const std::int32_t withTree = LiveNodes();
  ComPtr<IDispatch> data = Object(n(), Name(L"data"));
  ASSERT_TRUE(data);
  ComPtr<IDispatch> items = Object(data.Get(), Name(L"items"));
  ASSERT_TRUE(items);
  data.Reset();
  EXPECT_EQ(LiveNodes(), withTree) << "objects add references, not nodes";
  for (int i = 0; i < 100; ++i) Object(items.Get(), At(i % 2));
  EXPECT_EQ(LiveNodes(), withTree);
  node_.Reset();
  EXPECT_LT(LiveNodes(), withTree) << "the rest of the tree went with its last object";
  EXPECT_GT(LiveNodes(), nodes_);
  EXPECT_EQ(Walk(items.Get(), {At(1), Name(L"name")}), L"8:second");
  // FromJson and jkvar puts let go of the node stood for.
  ASSERT_TRUE(FromJson(items.Get(), L"[]"));
  EXPECT_EQ(LiveNodes(), nodes_ + 1);
  items.Reset();
  EXPECT_EQ(LiveNodes(), nodes_);
}

// A container read makes one object, and the next read takes the block the last object gave back.
TEST_F(NodeObject, ObjectsOfContainerReadsReuseTheirBlocks) {
  ASSERT_TRUE(FromJson(n(), kApiText));
  const ComPtr<IDispatch> items = Object(Object(n(), Name(L"data")).Get(), Name(L"items"));
  ASSERT_TRUE(items);
  const void* last = nullptr;
  for (int i = 0; i < 10; ++i) {
    ComPtr<IDispatch> record = Object(items.Get(), At(i % 2));
    ASSERT_TRUE(record);
    if (last) {
      EXPECT_EQ(record.Get(), last) << "read " << i << " made its object anew";
    }
    last = record.Get();
    EXPECT_EQ(Shown(Item(record.Get(), Name(L"name")).result), i % 2 ? L"8:second" : L"8:first");
  }
}

TEST_F(NodeObject, JsonTextInAndOut) {
  ASSERT_TRUE(FromJson(n(), L"[1,{\"a\":[]}]"));
  VARIANT two = I4(2);
  Answer pretty = Call(n(), L"ToJson", {two});
  EXPECT_EQ(pretty.text(), L"[\n  1,\n  {\n    \"a\": []\n  }\n]");
  // Malformed text is refused, the object keeps its node, and the slot names the place.
  EXPECT_FALSE(FromJson(n(), L"[1,"));
  EXPECT_EQ(ErrorCode(n()), JK_EINVAL);
  const std::string error = Narrow(ErrorString(n()));
  EXPECT_EQ(error.rfind("JSON: ", 0), 0u) << error;
  EXPECT_NE(error.find(" at line 1, column "), std::string::npos) << error;
  EXPECT_EQ(ToJson(n()), L"[1,{\"a\":[]}]");
  VARIANT negative = I4(-1);
  EXPECT_EQ(Call(n(), L"ToJson", {negative}).text(), L"");
  EXPECT_NE(ErrorCode(n()), 0);
}

// An object put with Set puts its node itself, shared: a node object's, or a control's root.
TEST_F(NodeObject, AnObjectPutWithSetPutsItsNodeInPlace) {
  ASSERT_TRUE(FromJson(n(), LR"({"a":1,"b":2})"));
  ComPtr<IDispatch> list = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_TRUE(FromJson(list.Get(), L"[1,2]"));
  EXPECT_EQ(PutRefItem(n(), Name(L"a"), list.Get()), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"a":[1,2],"b":2})");
  EXPECT_EQ(On(list.Get()).Get(L"Name").text(), L"a") << "the node takes the member's name";
  EXPECT_EQ(PutItem(list.Get(), At(0), I4(9)), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"a":[9,2],"b":2})") << "shared, not copied";
  ComPtr<IDispatch> empty = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  EXPECT_EQ(PutRefItem(n(), Name(L"c"), empty.Get()), S_OK);
  EXPECT_EQ(ToJson(n()), LR"({"a":[9,2],"b":2,"c":{}})") << "a missing name is added";
  EXPECT_EQ(ErrorCode(n()), 0);

  // By position: the member's place, the node keeping its own name (here none).
  ComPtr<IDispatch> array = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_TRUE(FromJson(array.Get(), L"[1,2,3]"));
  ComPtr<IDispatch> pair = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ASSERT_TRUE(FromJson(pair.Get(), L"[4,5]"));
  EXPECT_EQ(PutRefItem(array.Get(), At(1), pair.Get()), S_OK);
  EXPECT_EQ(ToJson(array.Get()), L"[1,[4,5],3]");

  // A control's root, the same way.
  DispatchClient jk(jk_.Get());
  VARIANT five = I4(5);
  ASSERT_EQ(jk.Put(L"Int", &five).hr, S_OK);
  EXPECT_EQ(PutRefItem(n(), Name(L"b"), jk_.Get()), S_OK);
  VARIANT root = Bstr(L"");
  ASSERT_EQ(jk.Method(L"SetRefPath", {&root}).hr, S_OK);
  VariantClear(&root);
  VARIANT six = I4(6);
  ASSERT_EQ(jk.Put(L"RefInt", &six).hr, S_OK);  // in place, where Int would make a new root
  EXPECT_EQ(Shown(Item(n(), Name(L"b")).result), L"3:6");

  // Refused, and nothing changes: a node put into itself, an object that hands out no node.
  const std::wstring before = ToJson(n());
  EXPECT_EQ(PutRefItem(n(), Name(L"a"), n()), S_OK);
  EXPECT_EQ(ErrorCode(n()), JK_ELOOP);
  ComPtr<IDispatch> text = CreateByProgId(L"JKVARIANTOCX.JkVariantText.1");
  EXPECT_EQ(PutRefItem(n(), Name(L"a"), text.Get()), S_OK);
  EXPECT_EQ(ErrorCode(n()), JK_EINVAL);
  EXPECT_EQ(ErrorString(n()), L"Not a variant object");
  EXPECT_EQ(ToJson(n()), before);
  EXPECT_EQ(On(list.Get()).Get(L"Name").text(), L"a");
  // Puts by reference reach Item alone: other properties refuse them.
  VARIANT id = I4(3);
  EXPECT_EQ(On(n()).Call(On(n()).Id(L"Id"), DISPATCH_PROPERTYPUTREF, {&id}).hr, DISP_E_MEMBERNOTFOUND);
}

// Any member, any flags, any arguments: Invoke answers an HRESULT, never crashes, and whatever was
// made goes with the objects (TearDown checks the counts).
TEST_F(NodeObject, AnyCallAnswersAndLeavesNothingBehind) {
  ASSERT_TRUE(FromJson(n(), kApiText));
  std::vector<ComPtr<IDispatch>> objects = {node_, Object(n(), Name(L"data"))};
  const DISPID ids[] = {DISPID_VALUE,
                        DISPID_NEWENUM,
                        1,
                        2,
                        3,
                        4,
                        5,
                        6,
                        7,
                        8,
                        9,
                        10,
                        11,
                        12,
                        13,
                        14,
                        15,
                        16,
                        17,
                        18,
                        19,
                        20,
                        21,
                        -5};
  const WORD flags[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                        DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  auto argument = [&](std::uint32_t kind) {
    switch (kind) {
      case 0:
        return I4(static_cast<LONG>(next(7)) - 2);
      case 1:
        return Bstr(next(2) ? L"data" : L"nothing");
      case 2:
        return VARIANT{};
      case 3:
        return Missing();
      case 4: {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
        V_DISPATCH(&v)->AddRef();
        return v;
      }
      case 5:
        return VariantArray({I4(1), Bstr(L"x")});
      default:
        return R8(0.5);
    }
  };
  for (int i = 0; i < 3000; ++i) {
    IDispatch* target = objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
    std::vector<VARIANT> args(next(4));
    for (VARIANT& a : args) a = argument(next(7));
    std::vector<VARIANT*> pointers;
    for (VARIANT& a : args) pointers.push_back(&a);
    const WORD f = flags[next(5)];
    if ((f & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && pointers.empty()) continue;
    Answer a = On(target).Call(ids[next(static_cast<std::uint32_t>(std::size(ids)))], f, pointers);
    if (a.vt() == VT_DISPATCH && V_DISPATCH(&a.result) && objects.size() < 8) {
      objects.push_back(ComPtr<IDispatch>::Share(V_DISPATCH(&a.result)));
    }
    for (VARIANT& v : args) VariantClear(&v);
  }
  objects.clear();
}

// What an IEnumVARIANT yields from first to last, as text, fetched count at a time.
std::vector<std::wstring> Enumerated(IEnumVARIANT* e, ULONG count) {
  std::vector<std::wstring> out;
  std::vector<VARIANT> got(count);
  for (;;) {
    ULONG fetched = 0;
    const HRESULT hr = e->Next(count, got.data(), &fetched);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    EXPECT_LE(fetched, count);
    for (ULONG i = 0; i < fetched; ++i) {
      out.push_back(Shown(got[i]));
      VariantClear(&got[i]);
    }
    if (hr != S_OK || fetched < count) break;
  }
  return out;
}

// _NewEnum, as For Each calls it: DISPID_NEWENUM, then IEnumVARIANT.
ComPtr<IEnumVARIANT> NewEnum(IDispatch* n) {
  DispatchClient client(n);
  Answer a = client.Call(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(a.hr, S_OK);
  EXPECT_EQ(a.vt(), VT_UNKNOWN);
  ComPtr<IEnumVARIANT> e;
  if (a.vt() == VT_UNKNOWN && V_UNKNOWN(&a.result)) {
    EXPECT_EQ(V_UNKNOWN(&a.result)->QueryInterface(IID_IEnumVARIANT, e.PutVoid()), S_OK);
  }
  return e;
}

// The elements of an array of VARIANTs, as text.
std::vector<std::wstring> ShownElements(const VARIANT& v) {
  EXPECT_EQ(V_VT(&v), VT_ARRAY | VT_VARIANT);
  std::vector<std::wstring> out;
  if (V_VT(&v) != (VT_ARRAY | VT_VARIANT)) return out;
  for (const VARIANT& e : Elements<VARIANT>(v)) out.push_back(Shown(e));
  return out;
}

using Texts = std::vector<std::wstring>;

// For Each over an object yields its names, over any other node its members as Item gives them;
// Keys and Items give the same as arrays. Runs of any length give the same sequence.
TEST_F(NodeObject, EnumeratorsYieldNamesOfObjectsAndMembersOfOthers) {
  ASSERT_TRUE(FromJson(n(), LR"({"a":1,"b":[true,"x",null,[2]],"a":2.5,"":3})"));
  const Texts names = {L"8:a", L"8:b", L"8:a", L"Empty"};
  for (ULONG run : {1u, 2u, 3u, 10u}) {
    SCOPED_TRACE(run);
    ComPtr<IEnumVARIANT> e = NewEnum(n());
    ASSERT_TRUE(e);
    EXPECT_EQ(Enumerated(e.Get(), run), names);
  }
  EXPECT_EQ(ShownElements(Call(n(), L"Keys").result), names);
  EXPECT_EQ(ShownElements(Call(n(), L"Items").result), (Texts{L"3:1", L"Object", L"5:2.5", L"3:3"}));

  ComPtr<IDispatch> list = Object(n(), Name(L"b"));
  ASSERT_TRUE(list);
  const Texts members = {L"11:True", L"8:x", L"Null", L"Object"};
  ComPtr<IEnumVARIANT> e = NewEnum(list.Get());
  ASSERT_TRUE(e);
  EXPECT_EQ(Enumerated(e.Get(), 3), members);
  EXPECT_EQ(ShownElements(Call(list.Get(), L"Items").result), members);
  EXPECT_EQ(ShownElements(Call(list.Get(), L"Keys").result), (Texts{L"Empty", L"Empty", L"Empty", L"Empty"}));
  // Reset, Skip and Clone: the clone goes on from where its original stood.
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  EXPECT_EQ(Enumerated(e.Get(), 1), (Texts{L"8:x", L"Null", L"Object"}));
  EXPECT_EQ(e->Skip(1), S_FALSE) << "past the end";
  EXPECT_EQ(Enumerated(clone.Get(), 2), (Texts{L"8:x", L"Null", L"Object"}));
  EXPECT_EQ(clone->Skip(10), S_FALSE);

  // An enumerator holds its node: it outlives the object it came from.
  list.Reset();
  node_.Reset();
  EXPECT_GT(LiveNodes(), nodes_);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(Enumerated(e.Get(), 4), members);
  e.Reset();
  clone.Reset();
  EXPECT_EQ(LiveNodes(), nodes_);

  // A long list, one member a Next as For Each asks: every member in order, and a member changed in
  // place meanwhile shows at once.
  ComPtr<IDispatch> many = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  std::wstring json = L"[";
  Texts expected;
  for (int i = 0; i < 40; ++i) {
    json += (i ? L"," : L"") + std::to_wstring(i);
    expected.push_back(i == 6 ? L"8:changed" : L"3:" + std::to_wstring(i));
  }
  ASSERT_TRUE(FromJson(many.Get(), json + L"]"));
  ComPtr<IEnumVARIANT> walk = NewEnum(many.Get());
  ASSERT_TRUE(walk);
  Texts seen;
  VARIANT one;
  for (ULONG fetched = 0; walk->Next(1, &one, &fetched) == S_OK;) {
    seen.push_back(Shown(one));
    VariantClear(&one);
    if (seen.size() == 5) {
      EXPECT_EQ(PutItem(many.Get(), At(6), Bstr(L"changed")), S_OK);
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(ShownElements(Call(many.Get(), L"Items").result), expected);

  // An empty node yields nothing, and its arrays have no elements.
  ComPtr<IDispatch> empty = CreateByProgId(L"JKVARIANTOCX.JkVariantNode.1");
  ComPtr<IEnumVARIANT> none = NewEnum(empty.Get());
  ASSERT_TRUE(none);
  EXPECT_EQ(Enumerated(none.Get(), 5), Texts{});
  EXPECT_EQ(ShownElements(Call(empty.Get(), L"Keys").result), Texts{});
}

// Value reads and writes the node's own value; Path finds a node from this one as SetRefPath does.
TEST_F(NodeObject, ValueAndPathReachTheNodeItself) {
  ASSERT_TRUE(FromJson(n(), LR"({"a":{"b":[7,true]},"c":"text"})"));
  ComPtr<IDispatch> c = Object(n(), Name(L"a"));  // any container; c for the path tests below
  ASSERT_TRUE(c);
  Answer found = Call(n(), L"Path", {Bstr(L"X=0/X=0/X=1")});
  ASSERT_EQ(found.vt(), VT_DISPATCH);
  ASSERT_NE(V_DISPATCH(&found.result), nullptr);
  IDispatch* flag = V_DISPATCH(&found.result);
  EXPECT_EQ(Shown(On(flag).Get(L"Value").result), L"11:True");
  VARIANT word = Bstr(L"word");
  ASSERT_EQ(On(flag).Put(L"Value", &word).hr, S_OK);
  VariantClear(&word);
  EXPECT_EQ(ToJson(n()), LR"({"a":{"b":[7,"word"]},"c":"text"})");
  EXPECT_EQ(Shown(Call(c.Get(), L"Path", {Bstr(L"X=0/X=0")}).result), L"Object");
  EXPECT_EQ(Shown(On(c.Get()).Get(L"Value").result), L"<8204>") << "a list reads as an array of VARIANTs";
  EXPECT_EQ(ErrorCode(n()), 0);

  // No node at the path, or a path that is no path: Nothing, and the slot says why.
  const struct {
    const wchar_t* path;
    LONG code;
  } missing[] = {{L"X=5", JK_ESRCH}, {L"X=0/99", JK_ESRCH}, {L"X=", JK_EINVAL}};
  for (const auto& m : missing) {
    SCOPED_TRACE(Narrow(m.path));
    Answer none = Call(n(), L"Path", {Bstr(m.path)});
    EXPECT_EQ(none.vt(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&none.result), nullptr);
    EXPECT_EQ(ErrorCode(n()), m.code);
  }
  // A path naming the node itself gives another object of it.
  Answer self = Call(n(), L"Path", {Bstr(L"")});
  ASSERT_EQ(self.vt(), VT_DISPATCH);
  EXPECT_EQ(Count(V_DISPATCH(&self.result)), 2);
}

}  // namespace
}  // namespace jk::test
