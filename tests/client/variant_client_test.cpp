// Whole values through IDispatch, as late-binding clients call: every VARTYPE in and out of Variant
// and RefVariant, typed SAFEARRAYs of any lower bound and dimension, and random VARIANT trees checked
// against the mapping tables.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/client/variant_model.h"
#include "tests/shell/control_fixtures.h"
#include "tests/shell/dispatch_client.h"
#include "tests/live_nodes.h"

namespace jk::test {
namespace {

class VariantClient : public ControlByProgId {
 protected:
  void TearDown() override {
    ControlByProgId::TearDown();
    EXPECT_EQ(LiveNodes(), 0) << "nodes outlived the control";
  }

  // Puts value into Variant (or RefVariant) and reads it back.
  Answer RoundTrip(const wchar_t* property, VARIANT* value) {
    Answer put = client().Put(property, value);
    EXPECT_EQ(put.hr, S_OK);
    return client().Get(property);
  }

  LONG I4Of(const wchar_t* name) { return client().Get(name).i4(); }
  // Calls the method and answers whether it returned True.
  bool Succeeds(const wchar_t* name, std::vector<VARIANT*> args = {}) {
    Answer a = client().Method(name, std::move(args));
    return a.hr == S_OK && a.vt() == VT_BOOL && V_BOOL(&a.result) == VARIANT_TRUE;
  }
  std::wstring ErrorText() { return client().Method(L"GetErrorString", {}).text(); }

  IDispatch* dispatch_ = nullptr;
};

TEST_F(VariantClient, ScalarsInAndOut) {
  const struct {
    const char* what;
    VARIANT in;
    VARTYPE out;
    std::int64_t value;  // the result's first 8 bytes, sign-extended from its width
  } kCases[] = {
      {"Boolean True", Scalar<VARIANT_BOOL>(VT_BOOL, VARIANT_TRUE), VT_I2, -1},
      {"Currency 1.5", Scalar<std::int64_t>(VT_CY, 15000), VT_I8, 15000},
      {"Error code", Scalar<SCODE>(VT_ERROR, 0x800A0005), VT_I4, static_cast<std::int32_t>(0x800A0005)},
      {"I1", Scalar<std::int8_t>(VT_I1, -7), VT_I1, -7},
      {"I2", Scalar<std::int16_t>(VT_I2, -7), VT_I2, -7},
      {"INT", Scalar<INT>(VT_INT, -7), VT_I4, -7},
      {"I8", Scalar<std::int64_t>(VT_I8, -(1ll << 50)), VT_I8, -(1ll << 50)},
      {"UI1", Scalar<std::uint8_t>(VT_UI1, 250), VT_UI1, 250},
      {"UI2", Scalar<std::uint16_t>(VT_UI2, 65000), VT_UI2, 65000},
      {"UINT", Scalar<UINT>(VT_UINT, 7), VT_UI4, 7},
      {"UI8", Scalar<std::uint64_t>(VT_UI8, 1ull << 60), VT_UI8, 1ll << 60},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Var in(c.in);
    Answer back = RoundTrip(L"Variant", in.get());
    ASSERT_EQ(back.vt(), c.out);
    std::int64_t value = 0;
    switch (c.out) {
      case VT_I1:
        value = V_I1(&back.result);
        break;
      case VT_I2:
        value = V_I2(&back.result);
        break;
      case VT_I4:
        value = V_I4(&back.result);
        break;
      case VT_UI1:
        value = V_UI1(&back.result);
        break;
      case VT_UI2:
        value = V_UI2(&back.result);
        break;
      case VT_UI4:
        value = V_UI4(&back.result);
        break;
      default:
        value = V_I8(&back.result);
        break;
    }
    EXPECT_EQ(value, c.value);
  }
  Var r4(Scalar<float>(VT_R4, 1.5f));
  Answer f = RoundTrip(L"Variant", r4.get());
  ASSERT_EQ(f.vt(), VT_R4);
  EXPECT_EQ(V_R4(&f.result), 1.5f);
  Var date(Scalar<double>(VT_DATE, 41026.5));
  Answer d = RoundTrip(L"Variant", date.get());
  ASSERT_EQ(d.vt(), VT_DATE);
  EXPECT_EQ(V_DATE(&d.result), 41026.5);
  Var empty;
  EXPECT_EQ(RoundTrip(L"Variant", empty.get()).vt(), VT_NULL);
  Var text(Bstr(L"abc"));
  EXPECT_EQ(RoundTrip(L"Variant", text.get()).text(), L"abc");
  EXPECT_EQ(I4Of(L"Type"), 131);
  EXPECT_EQ(I4Of(L"Size"), 3);
}

TEST_F(VariantClient, TypedArraysInAndOut) {
  Var from5(TypedArray<LONG>(VT_I4, {10, 20, 30}, 5));
  Answer ints = RoundTrip(L"Variant", from5.get());
  ASSERT_EQ(ints.vt(), VT_ARRAY | VT_I4);
  LONG lower = -1;
  SafeArrayGetLBound(V_ARRAY(&ints.result), 1, &lower);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(Elements<LONG>(ints.result), (std::vector<LONG>{10, 20, 30}));

  Var bytes(TypedArray<BYTE>(VT_UI1, {0, 7, 255}));
  Answer b = RoundTrip(L"Variant", bytes.get());
  ASSERT_EQ(b.vt(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(Elements<BYTE>(b.result), (std::vector<BYTE>{0, 7, 255}));
  EXPECT_EQ(I4Of(L"Type"), 66);

  Var dates(TypedArray<double>(VT_DATE, {41026.5, -1.25, 36526.0}));
  Answer dd = RoundTrip(L"Variant", dates.get());
  ASSERT_EQ(dd.vt(), VT_ARRAY | VT_DATE);
  EXPECT_EQ(Elements<double>(dd.result), (std::vector<double>{41026.5, -1.25, 36526.0}));

  SAFEARRAYBOUND grid[2] = {{4, 0}, {2, 1}};
  VARIANT twoD;
  VariantInit(&twoD);
  V_VT(&twoD) = VT_ARRAY | VT_R8;
  V_ARRAY(&twoD) = SafeArrayCreate(VT_R8, 2, grid);
  Var owned2D(twoD);
  LONG l = 0, u = 0;
  SafeArrayGetLBound(V_ARRAY(owned2D.get()), 1, &l);
  SafeArrayGetUBound(V_ARRAY(owned2D.get()), 1, &u);
  Answer g = RoundTrip(L"Variant", owned2D.get());
  ASSERT_EQ(g.vt(), VT_ARRAY | VT_R8);
  EXPECT_EQ(static_cast<LONG>(Elements<double>(g.result).size()), u - l + 1);
}

TEST_F(VariantClient, ByReferenceVariant) {
  Var inner(I4(31));
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = inner.get();
  EXPECT_EQ(RoundTrip(L"Variant", &ref).i4(), 31);
}

// An array of VARIANTs holding copies of the given VARIANTs (by-reference ones keep pointing at
// what they point at).
VARIANT ListOf(std::vector<VARIANT*> items) {
  std::vector<VARIANT> copies(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    VariantInit(&copies[i]);
    VariantCopy(&copies[i], items[i]);
  }
  return VariantArray(std::move(copies));
}

// What VBA and VBScript pass for their variables and fixed-size arrays: every VARTYPE the tables
// accept, by reference, stands for the value it refers to, in the Variant and RefVariant puts and
// as a list item, and reads back exactly as the value itself put by value does.
TEST_F(VariantClient, ByReferenceValuesStandForTheirValues) {
  std::vector<Var> values;
  values.emplace_back(Scalar<std::int8_t>(VT_I1, -7));
  values.emplace_back(Scalar<std::int16_t>(VT_I2, -300));
  values.emplace_back(Scalar<VARIANT_BOOL>(VT_BOOL, VARIANT_TRUE));
  values.emplace_back(I4(-70000));
  values.emplace_back(Scalar<INT>(VT_INT, 12));
  values.emplace_back(Scalar<SCODE>(VT_ERROR, 0x800A0005));
  values.emplace_back(Scalar<std::int64_t>(VT_I8, -(1ll << 50)));
  values.emplace_back(Scalar<std::int64_t>(VT_CY, 15000));
  values.emplace_back(Scalar<std::uint8_t>(VT_UI1, 250));
  values.emplace_back(Scalar<std::uint16_t>(VT_UI2, 65000));
  values.emplace_back(Scalar<std::uint32_t>(VT_UI4, 4000000000u));
  values.emplace_back(Scalar<UINT>(VT_UINT, 7));
  values.emplace_back(Scalar<std::uint64_t>(VT_UI8, 1ull << 60));
  values.emplace_back(Scalar<float>(VT_R4, 1.5f));
  values.emplace_back(R8(2.5));
  values.emplace_back(Scalar<double>(VT_DATE, 41026.5));
  values.emplace_back(Bstr(L"abc"));
  values.emplace_back(TypedArray<std::int8_t>(VT_I1, {-1, 2}));
  values.emplace_back(TypedArray<std::int16_t>(VT_I2, {-300, 2}));
  values.emplace_back(TypedArray<LONG>(VT_I4, {10, 20, 30}, 5));
  values.emplace_back(TypedArray<INT>(VT_INT, {-4}));
  values.emplace_back(TypedArray<BYTE>(VT_UI1, {0, 7, 255}));
  values.emplace_back(TypedArray<std::uint16_t>(VT_UI2, {65000}));
  values.emplace_back(TypedArray<ULONG>(VT_UI4, {4000000000u, 1}));
  values.emplace_back(TypedArray<UINT>(VT_UINT, {3}));
  values.emplace_back(TypedArray<float>(VT_R4, {1.5f, -2.0f}));
  values.emplace_back(TypedArray<double>(VT_R8, {0.1, 1e20}));
  values.emplace_back(TypedArray<double>(VT_DATE, {41026.5, 36526.0}));
  values.emplace_back(TypedArray<LONG>(VT_I4, {}));
  Var inner(Bstr(L"x"));
  Var two(I4(2));
  values.emplace_back(ListOf({two.get(), inner.get()}));
  values.emplace_back(ListOf({}));

  for (Var& value : values) {
    const VARTYPE vt = V_VT(value.get());
    SCOPED_TRACE("VT_BYREF | " + std::to_string(vt));
    VARIANT ref = RefTo(value.get());
    Var expected;
    ASSERT_TRUE(ExpectedRoundTrip(ref, expected.get()));
    std::string why;

    // The value by value, then by reference, into Variant.
    Answer byValue = RoundTrip(L"Variant", value.get());
    EXPECT_TRUE(SameVariant(byValue.result, *expected.get(), &why)) << why;
    Var zero(I4(0));
    client().Put(L"Variant", zero.get());
    Answer byRef = RoundTrip(L"Variant", &ref);
    EXPECT_TRUE(SameVariant(byRef.result, byValue.result, &why)) << "Variant: " << why;

    // In place at a list item, which keeps its id.
    ASSERT_TRUE(Succeeds(L"CreateList"));
    Var append(I4(-1));
    ASSERT_TRUE(Succeeds(L"AddListItem", {append.get()}));
    Var path(Bstr(L"X=0"));
    ASSERT_TRUE(Succeeds(L"SetRefPath", {path.get()}));
    Var id(I4(5));
    client().Put(L"RefId", id.get());
    Answer inPlace = RoundTrip(L"RefVariant", &ref);
    EXPECT_TRUE(SameVariant(inPlace.result, byValue.result, &why)) << "RefVariant: " << why;
    EXPECT_EQ(I4Of(L"RefId"), 5);

    // As a list item, and behind a variable passed by reference (VT_BYREF|VT_VARIANT).
    Var list(ListOf({&ref}));
    Var expectedList(ListOf({&byValue.result}));
    Answer asItem = RoundTrip(L"Variant", list.get());
    EXPECT_TRUE(SameVariant(asItem.result, *expectedList.get(), &why)) << "list item: " << why;
    VARIANT variable;
    VariantInit(&variable);
    V_VT(&variable) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&variable) = &ref;
    Answer behindVariable = RoundTrip(L"Variant", &variable);
    EXPECT_TRUE(SameVariant(behindVariable.result, byValue.result, &why)) << "variable: " << why;
  }
  EXPECT_EQ(client().Method(L"GetErrorCode", {}).i4(), 0) << ErrorText();
}

// SetArray and SetRefArray take arrays by reference, and arrays of VARIANTs whose elements are.
TEST_F(VariantClient, SetArrayAndSetRefArrayTakeArraysByReference) {
  Var ints(TypedArray<LONG>(VT_I4, {4, 5, 6}));
  Var bytes(TypedArray<BYTE>(VT_UI1, {7, 8}));
  Var nine(I4(9));
  Var ten(Bstr(L"10"));
  Var nineRef(RefTo(nine.get()));
  Var tenRef(RefTo(ten.get()));
  Var mixed(ListOf({nineRef.get(), tenRef.get()}));
  const struct {
    const wchar_t* type;
    VARIANT* array;
    const wchar_t* text;
  } cases[] = {
      {L"I4", ints.get(), L"[4, 5, 6]"},
      {L"U1", bytes.get(), L"[7, 8]"},
      {L"I4", mixed.get(), L"[9, 10]"},
      {L"U1", mixed.get(), L"[9, 10]"},
  };
  for (const auto& k : cases) {
    VARIANT ref = RefTo(k.array);
    for (const wchar_t* method : {L"SetArray", L"SetRefArray"}) {
      SCOPED_TRACE(std::string(method == std::wstring(L"SetArray") ? "SetArray " : "SetRefArray ") +
                   std::to_string(V_VT(&ref)));
      Var reset(I4(0));
      client().Put(L"Variant", reset.get());
      Var type(Bstr(k.type));
      EXPECT_TRUE(Succeeds(method, {type.get(), &ref})) << ErrorText();
      EXPECT_EQ(client().Get(L"String").text(), k.text);
    }
  }
}

// Lists nest to 1,000 levels. One level more and the whole value is refused: Variant and RefVariant
// give Empty and the nesting error, nothing in part; the reference inside still reads.
TEST_F(VariantClient, ValuesNestedTooDeepAreRefusedWhole) {
  ASSERT_TRUE(Succeeds(L"CreateList"));
  Var append(I4(-1));
  Var down(Bstr(L"X=0"));
  auto nestOneMore = [&] {
    return Succeeds(L"RefAddListItem", {append.get()}) && Succeeds(L"RefMoveDown", {down.get()}) &&
           Succeeds(L"RefCreateList");
  };
  for (int levels = 1; levels < 1000; ++levels) ASSERT_TRUE(nestOneMore()) << levels;

  Answer deepest = client().Get(L"Variant");
  int depth = 0;
  const VARIANT* level = &deepest.result;
  while (V_VT(level) == (VT_ARRAY | VT_VARIANT) && V_ARRAY(level)->rgsabound[0].cElements == 1) {
    level = static_cast<const VARIANT*>(V_ARRAY(level)->pvData);
    ++depth;
  }
  EXPECT_EQ(depth, 999);
  ASSERT_EQ(V_VT(level), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(V_ARRAY(level)->rgsabound[0].cElements, 0u) << "the 1,000th list, empty";
  EXPECT_EQ(client().Method(L"GetErrorCode", {}).i4(), 0);

  ASSERT_TRUE(nestOneMore());
  Answer refused = client().Get(L"Variant");
  EXPECT_EQ(refused.hr, S_OK);
  EXPECT_EQ(refused.vt(), VT_EMPTY);
  EXPECT_EQ(client().Method(L"GetErrorCode", {}).i4(), 22);
  EXPECT_EQ(ErrorText(), L"Nesting deeper than 1000 levels");
  EXPECT_EQ(client().Get(L"RefVariant").vt(), VT_ARRAY | VT_VARIANT) << "the innermost list";
  Var top(Bstr(L""));
  ASSERT_TRUE(Succeeds(L"SetRefPath", {top.get()}));
  EXPECT_EQ(client().Get(L"RefVariant").vt(), VT_EMPTY);
}

// SetRefArray answers False when the library refuses the assignment: here there is no reference.
TEST_F(VariantClient, SetRefArrayAnswersFalseWhenTheAssignmentIsRefused) {
  Var type(Bstr(L"I4"));
  Var values(TypedArray<LONG>(VT_I4, {1, 2}));
  Answer a = client().Method(L"SetRefArray", {type.get(), values.get()});
  ASSERT_EQ(a.hr, S_OK);
  ASSERT_EQ(a.vt(), VT_BOOL);
  EXPECT_EQ(V_BOOL(&a.result), VARIANT_FALSE);
  EXPECT_EQ(client().Method(L"GetErrorCode", {}).i4(), 22);
  EXPECT_EQ(ErrorText(), L"jksd7: null node handle");
}

TEST_F(VariantClient, RefusedTypesKeepTheRoot) {
  Var five(I4(5));
  client().Put(L"Variant", five.get());
  VARIANT decimal;
  std::memset(&decimal, 0, sizeof decimal);
  V_VT(&decimal) = VT_DECIMAL;
  Var d(decimal);
  Var object(Scalar<IDispatch*>(VT_DISPATCH, nullptr));
  Var longs(TypedArray<LONGLONG>(VT_I8, {1, 2}));
  SAFEARRAY* bstrs = SafeArrayCreateVector(VT_BSTR, 0, 1);
  VARIANT textArray;
  VariantInit(&textArray);
  V_VT(&textArray) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&textArray) = bstrs;
  Var textsByValue(textArray);
  // By reference they stay refused, and a reference to nothing is refused without being followed.
  VARIANT decimalRef = RefTo(d.get());
  VARIANT objectRef = RefTo(object.get());
  VARIANT longsRef = RefTo(longs.get());
  VARIANT textsRef = RefTo(textsByValue.get());
  VARIANT nothing;
  VariantInit(&nothing);
  V_VT(&nothing) = VT_BYREF | VT_I4;
  V_I4REF(&nothing) = nullptr;
  // A reference is followed one level: a variable that refers to another variable is refused.
  Var six(I4(6));
  VARIANT inner;
  VariantInit(&inner);
  V_VT(&inner) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&inner) = six.get();
  VARIANT twice;
  VariantInit(&twice);
  V_VT(&twice) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&twice) = &inner;
  for (VARIANT* v : {d.get(), object.get(), longs.get(), &decimalRef, &objectRef, &longsRef, &textsRef,
                     &nothing, &twice}) {
    Answer put = client().Put(L"Variant", v);
    EXPECT_EQ(put.hr, S_OK);
    EXPECT_EQ(client().Get(L"Variant").i4(), 5);
    EXPECT_EQ(client().Method(L"GetErrorCode", {}).i4(), 22);
    EXPECT_EQ(ErrorText(), L"unsupported variant type");
  }
}

// Random trees through Variant, then through RefVariant at a node inside a tree.
TEST_F(VariantClient, RandomTreesRoundTripAsTheTablesSay) {
  const unsigned seed = 20261223;
  std::mt19937 random(seed);
  for (int round = 0; round < 400; ++round) {
    const bool atReference = round % 2 == 1;
    VARIANT value;
    RandomVariant(random, 3, &value);
    Var in(value);
    Var expected;
    const bool makesNode = ExpectedRoundTrip(*in.get(), expected.get());
    if (atReference) {
      ASSERT_EQ(client().Method(L"CreateList", {}).hr, S_OK);
      Var append(I4(-1));
      client().Method(L"AddListItem", {append.get()});
      Var path(Bstr(L"X=0"));
      ASSERT_EQ(client().Method(L"SetRefPath", {path.get()}).vt(), VT_BOOL);
    }
    const wchar_t* property = atReference ? L"RefVariant" : L"Variant";
    Var before;
    Answer previous = client().Get(property);
    VariantCopy(before.get(), &previous.result);
    ASSERT_EQ(client().Put(property, in.get()).hr, S_OK);
    Answer back = client().Get(property);
    std::string why;
    const bool refusedAtReference = atReference && V_VT(in.get()) == VT_NULL;
    if (!makesNode || refusedAtReference) {
      EXPECT_TRUE(SameVariant(back.result, *before.get(), &why))
          << "seed " << seed << " round " << round << ": " << why;
      continue;
    }
    EXPECT_TRUE(SameVariant(back.result, *expected.get(), &why))
        << "seed " << seed << " round " << round << " VARTYPE " << V_VT(in.get()) << ": " << why;
  }
}

}  // namespace
}  // namespace jk::test
