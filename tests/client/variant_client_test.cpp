// Whole values through IDispatch, as late-binding clients call: every VARTYPE in and out of Variant
// and RefVariant, typed SAFEARRAYs of any lower bound and dimension, and random VARIANT trees checked
// against the mapping tables.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/client/variant_model.h"
#include "tests/shell/dispatch_client.h"
#include "tests/live_nodes.h"

namespace jk::test {
namespace {

class Owned {
 public:
  explicit Owned(VARIANT v) : v_(v) {}
  Owned() { VariantInit(&v_); }
  ~Owned() { VariantClear(&v_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

template <typename T>
VARIANT Array(VARTYPE element, std::vector<T> values, LONG lower = 0) {
  SAFEARRAYBOUND b{static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* sa = SafeArrayCreate(element, 1, &b);
  void* data = nullptr;
  SafeArrayAccessData(sa, &data);
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
  SafeArrayUnaccessData(sa);
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | element;
  V_ARRAY(&v) = sa;
  return v;
}

template <typename T>
VARIANT Scalar(VARTYPE vt, T value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = vt;
  std::memcpy(&V_UI1(&v), &value, sizeof value);
  return v;
}

template <typename T>
std::vector<T> Elements(const VARIANT& v) {
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &lower);
  SafeArrayGetUBound(V_ARRAY(&v), 1, &upper);
  std::vector<T> out(static_cast<std::size_t>(upper - lower + 1));
  void* data = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &data);
  if (!out.empty()) std::memcpy(out.data(), data, out.size() * sizeof(T));
  SafeArrayUnaccessData(V_ARRAY(&v));
  return out;
}

class VariantClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  static void TearDownTestSuite() { CoUninitialize(); }

  void SetUp() override {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"JKVARIANTOCX.JkVariantCtrl.1", &clsid), S_OK) << "control not registered";
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch_)),
              S_OK);
  }
  void TearDown() override {
    if (dispatch_) dispatch_->Release();
    dispatch_ = nullptr;
    EXPECT_EQ(LiveNodes(), 0) << "nodes outlived the control";
  }

  DispatchClient client() const { return DispatchClient(dispatch_); }

  // Puts value into Variant (or RefVariant) and reads it back.
  Answer RoundTrip(const wchar_t* property, VARIANT* value) {
    Answer put = client().Put(property, value);
    EXPECT_EQ(put.hr, S_OK);
    return client().Get(property);
  }

  LONG I4Of(const wchar_t* name) { return client().Get(name).i4(); }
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
    Owned in(c.in);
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
  Owned r4(Scalar<float>(VT_R4, 1.5f));
  Answer f = RoundTrip(L"Variant", r4.get());
  ASSERT_EQ(f.vt(), VT_R4);
  EXPECT_EQ(V_R4(&f.result), 1.5f);
  Owned date(Scalar<double>(VT_DATE, 41026.5));
  Answer d = RoundTrip(L"Variant", date.get());
  ASSERT_EQ(d.vt(), VT_DATE);
  EXPECT_EQ(V_DATE(&d.result), 41026.5);
  Owned empty;
  EXPECT_EQ(RoundTrip(L"Variant", empty.get()).vt(), VT_NULL);
  Owned text(Bstr(L"abc"));
  EXPECT_EQ(RoundTrip(L"Variant", text.get()).text(), L"abc");
  EXPECT_EQ(I4Of(L"Type"), 131);
  EXPECT_EQ(I4Of(L"Size"), 3);
}

TEST_F(VariantClient, TypedArraysInAndOut) {
  Owned from5(Array<LONG>(VT_I4, {10, 20, 30}, 5));
  Answer ints = RoundTrip(L"Variant", from5.get());
  ASSERT_EQ(ints.vt(), VT_ARRAY | VT_I4);
  LONG lower = -1;
  SafeArrayGetLBound(V_ARRAY(&ints.result), 1, &lower);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(Elements<LONG>(ints.result), (std::vector<LONG>{10, 20, 30}));

  Owned bytes(Array<BYTE>(VT_UI1, {0, 7, 255}));
  Answer b = RoundTrip(L"Variant", bytes.get());
  ASSERT_EQ(b.vt(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(Elements<BYTE>(b.result), (std::vector<BYTE>{0, 7, 255}));
  EXPECT_EQ(I4Of(L"Type"), 66);

  Owned dates(Array<double>(VT_DATE, {41026.5, -1.25, 36526.0}));
  Answer dd = RoundTrip(L"Variant", dates.get());
  ASSERT_EQ(dd.vt(), VT_ARRAY | VT_DATE);
  EXPECT_EQ(Elements<double>(dd.result), (std::vector<double>{41026.5, -1.25, 36526.0}));

  SAFEARRAYBOUND grid[2] = {{4, 0}, {2, 1}};
  VARIANT twoD;
  VariantInit(&twoD);
  V_VT(&twoD) = VT_ARRAY | VT_R8;
  V_ARRAY(&twoD) = SafeArrayCreate(VT_R8, 2, grid);
  Owned owned2D(twoD);
  LONG l = 0, u = 0;
  SafeArrayGetLBound(V_ARRAY(owned2D.get()), 1, &l);
  SafeArrayGetUBound(V_ARRAY(owned2D.get()), 1, &u);
  Answer g = RoundTrip(L"Variant", owned2D.get());
  ASSERT_EQ(g.vt(), VT_ARRAY | VT_R8);
  EXPECT_EQ(static_cast<LONG>(Elements<double>(g.result).size()), u - l + 1);
}

TEST_F(VariantClient, ByReferenceVariant) {
  Owned inner(I4(31));
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = inner.get();
  EXPECT_EQ(RoundTrip(L"Variant", &ref).i4(), 31);
}

TEST_F(VariantClient, RefusedTypesKeepTheRoot) {
  Owned five(I4(5));
  client().Put(L"Variant", five.get());
  VARIANT decimal;
  std::memset(&decimal, 0, sizeof decimal);
  V_VT(&decimal) = VT_DECIMAL;
  Owned d(decimal);
  Owned object(Scalar<IDispatch*>(VT_DISPATCH, nullptr));
  Owned longs(Array<LONGLONG>(VT_I8, {1, 2}));
  for (VARIANT* v : {d.get(), object.get(), longs.get()}) {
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
    Owned in(value);
    Owned expected;
    const bool makesNode = ExpectedRoundTrip(*in.get(), expected.get());
    if (atReference) {
      ASSERT_EQ(client().Method(L"CreateList", {}).hr, S_OK);
      Owned append(I4(-1));
      client().Method(L"AddListItem", {append.get()});
      Owned path(Bstr(L"X=0"));
      ASSERT_EQ(client().Method(L"SetRefPath", {path.get()}).vt(), VT_BOOL);
    }
    const wchar_t* property = atReference ? L"RefVariant" : L"Variant";
    Owned before;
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
