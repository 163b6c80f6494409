#include "convert/safe_array_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "tests/variant_builders.h"

namespace jk {
namespace {

// A VARIANT holding a one-dimensional SAFEARRAY of vt, freed at the end of the test.
class ArrayVariant {
 public:
  ArrayVariant(VARTYPE vt, LONG lower, ULONG n) {
    VariantInit(&v_);
    SAFEARRAYBOUND bound{n, lower};
    V_VT(&v_) = VT_ARRAY | vt;
    V_ARRAY(&v_) = SafeArrayCreate(vt, 1, &bound);
  }
  ~ArrayVariant() { VariantClear(&v_); }
  template <typename T>
  void Set(LONG index, T value) {
    SafeArrayPutElement(V_ARRAY(&v_), &index, &value);
  }
  void SetVariant(LONG index, VARIANT value) {
    SafeArrayPutElement(V_ARRAY(&v_), &index, &value);
    VariantClear(&value);
  }
  VARIANT* get() { return &v_; }
  SAFEARRAY* array() { return V_ARRAY(&v_); }
  // The array by reference, as VBScript passes a fixed-size array.
  VARIANT Ref() {
    VARIANT ref;
    VariantInit(&ref);
    V_VT(&ref) = VT_BYREF | V_VT(&v_);
    V_ARRAYREF(&ref) = &V_ARRAY(&v_);
    return ref;
  }

 private:
  VARIANT v_;
};

using test::Bstr;
using test::I4;
using test::R8;

// True when the array's storage is not locked (a locked array refuses to be destroyed).
bool Unlocked(SAFEARRAY* sa) {
  return sa->cLocks == 0;
}

TEST(SafeArrayBuffer, TypedArrayIsHandedOutDirectlyAndStaysLocked) {
  ArrayVariant a(VT_I4, 5, 3);
  for (LONG i = 0; i < 3; ++i) a.Set<LONG>(5 + i, 10 * (i + 1));
  {
    ArrayBuffer<std::int32_t> buffer(a.get(), VT_I4);
    ASSERT_EQ(buffer.error(), 0);
    EXPECT_TRUE(buffer.direct());
    ASSERT_EQ(buffer.count(), 3);
    EXPECT_EQ(buffer.elements()[0], 10);  // the element at the lower bound comes first
    EXPECT_EQ(buffer.elements()[2], 30);
    EXPECT_FALSE(Unlocked(a.array()));
  }
  EXPECT_TRUE(Unlocked(a.array()));
}

TEST(SafeArrayBuffer, ArrayOfVariantsIsConvertedIntoACopy) {
  ArrayVariant a(VT_VARIANT, 0, 3);
  a.SetVariant(0, Bstr(L"1"));
  a.SetVariant(1, Bstr(L"2"));
  a.SetVariant(2, I4(3));
  ArrayBuffer<std::int32_t> buffer(a.get(), VT_INT);
  ASSERT_EQ(buffer.error(), 0);
  EXPECT_FALSE(buffer.direct());
  ASSERT_EQ(buffer.count(), 3);
  EXPECT_EQ(std::vector<std::int32_t>(buffer.elements(), buffer.elements() + 3),
            (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(Unlocked(a.array()));  // a copy holds no lock
}

TEST(SafeArrayBuffer, ByReferenceVariantIsFollowedOneLevel) {
  ArrayVariant a(VT_UI1, 0, 2);
  a.Set<BYTE>(0, 7);
  a.Set<BYTE>(1, 9);
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = a.get();
  ArrayBuffer<std::uint8_t> buffer(&ref, VT_UI1);
  ASSERT_EQ(buffer.error(), 0);
  EXPECT_EQ(buffer.count(), 2);
  EXPECT_EQ(buffer.elements()[1], 9);
}

// VBScript's fixed-size arrays and VBA's typed arrays come by reference; so may the elements of an
// array of VARIANTs. A reference to nothing is no array, or an element that does not convert.
TEST(SafeArrayBuffer, ArraysAndElementsByReferenceStandForTheirValues) {
  ArrayVariant typed(VT_UI1, 0, 2);
  typed.Set<BYTE>(0, 7);
  typed.Set<BYTE>(1, 9);
  VARIANT typedRef = typed.Ref();
  {
    ArrayBuffer<std::uint8_t> buffer(&typedRef, VT_UI1);
    ASSERT_EQ(buffer.error(), 0);
    EXPECT_TRUE(buffer.direct());
    ASSERT_EQ(buffer.count(), 2);
    EXPECT_EQ(buffer.elements()[1], 9);
  }
  EXPECT_TRUE(Unlocked(typed.array()));

  LONG five = 5;
  ArrayVariant items(VT_VARIANT, 0, 2);
  VARIANT fiveRef;
  VariantInit(&fiveRef);
  V_VT(&fiveRef) = VT_BYREF | VT_I4;
  V_I4REF(&fiveRef) = &five;
  items.SetVariant(0, fiveRef);
  items.SetVariant(1, I4(6));
  VARIANT itemsRef = items.Ref();
  {
    ArrayBuffer<std::int32_t> buffer(&itemsRef, VT_I4);
    ASSERT_EQ(buffer.error(), 0);
    EXPECT_FALSE(buffer.direct());
    EXPECT_EQ(std::vector<std::int32_t>(buffer.elements(), buffer.elements() + 2),
              (std::vector<std::int32_t>{5, 6}));
  }

  V_I4REF(&fiveRef) = nullptr;
  items.SetVariant(0, fiveRef);
  EXPECT_EQ(ArrayBuffer<std::int32_t>(&itemsRef, VT_I4).error(), 14);
  V_ARRAYREF(&itemsRef) = nullptr;
  EXPECT_EQ(ArrayBuffer<std::int32_t>(&itemsRef, VT_I4).error(), 22);
  EXPECT_TRUE(Unlocked(items.array()));
}

TEST(SafeArrayBuffer, TwoDimensionsGiveTheFirstDimensionsCount) {
  SAFEARRAYBOUND bounds[2] = {{4, 0}, {3, 0}};
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_R8;
  V_ARRAY(&v) = SafeArrayCreate(VT_R8, 2, bounds);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &lower);
  SafeArrayGetUBound(V_ARRAY(&v), 1, &upper);
  {
    ArrayBuffer<double> buffer(&v, VT_R8);
    ASSERT_EQ(buffer.error(), 0);
    EXPECT_EQ(buffer.count(), upper - lower + 1);
  }
  VariantClear(&v);
}

// The first dimension's count, checked against what the storage holds over all dimensions. The
// descriptors are built by hand (the bounds stand last dimension first); nothing is read from them
// but their bounds.
TEST(SafeArrayBuffer, FirstDimensionCountIsWhatTheStorageHolds) {
  struct Descriptor {
    SAFEARRAY array;
    SAFEARRAYBOUND more[2];
  };
  const struct {
    const char* what;
    std::vector<ULONG> lastFirst;  // cElements of each dimension, the first dimension last
    std::optional<std::int32_t> count;
  } cases[] = {
      {"one dimension", {5}, 5},
      {"no elements", {0}, 0},
      {"two dimensions", {3, 4}, 4},
      {"another dimension of none", {0, 4}, std::nullopt},
      {"none after a dimension beyond 32 bits", {0x80000000u, 0, 100}, std::nullopt},
      {"more than 32 bits hold", {0x80000000u, 0x80000000u, 100}, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Descriptor d{};
    d.array.cDims = static_cast<USHORT>(k.lastFirst.size());
    d.array.cbElements = 8;
    auto* bounds = reinterpret_cast<SAFEARRAYBOUND*>(reinterpret_cast<unsigned char*>(&d) +
                                                     offsetof(SAFEARRAY, rgsabound));
    for (std::size_t i = 0; i < k.lastFirst.size(); ++i) bounds[i] = {k.lastFirst[i], 0};
    EXPECT_EQ(FirstDimensionCount(&d.array), k.count);
  }
}

TEST(SafeArrayBuffer, Refusals) {
  ArrayVariant empty(VT_I4, 0, 0);
  ArrayVariant reals(VT_R8, 0, 2);
  ArrayVariant tooBig(VT_VARIANT, 0, 1);
  tooBig.SetVariant(0, I4(300));
  ArrayVariant notNumber(VT_VARIANT, 0, 2);
  notNumber.SetVariant(0, I4(1));
  notNumber.SetVariant(1, Bstr(L"abc"));
  ArrayVariant emptyVariants(VT_VARIANT, 0, 0);
  VARIANT scalar = R8(1.0);
  VARIANT nullArray;
  VariantInit(&nullArray);
  V_VT(&nullArray) = VT_ARRAY | VT_I4;
  V_ARRAY(&nullArray) = nullptr;

  const struct {
    const char* what;
    VARIANT* value;
    VARTYPE wanted;
    int error;
  } kCases[] = {
      {"empty typed array", empty.get(), VT_I4, 34},
      {"empty array of variants", emptyVariants.get(), VT_I4, 34},
      {"array of another type", reals.get(), VT_I4, 22},
      {"not an array", &scalar, VT_I4, 22},
      {"no array at all", &nullArray, VT_I4, 14},
      {"300 as a byte", tooBig.get(), VT_UI1, 14},
      {"text that is no number", notNumber.get(), VT_I4, 14},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(1);
    std::uint8_t* elements8 = reinterpret_cast<std::uint8_t*>(1);
    std::int32_t* elements32 = reinterpret_cast<std::int32_t*>(1);
    std::int32_t count = -1;
    bool direct = true;
    int error =
        c.wanted == VT_UI1
            ? SafeArrayToBuffer<std::uint8_t>(c.value, c.wanted, &array, &elements8, &count, &direct)
            : SafeArrayToBuffer<std::int32_t>(c.value, c.wanted, &array, &elements32, &count, &direct);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c.wanted == VT_UI1 ? static_cast<void*>(elements8) : static_cast<void*>(elements32), nullptr);
    if ((c.value->vt & VT_ARRAY) && V_ARRAY(c.value)) {
      EXPECT_TRUE(Unlocked(V_ARRAY(c.value)));
    }
    ReleaseArrayBuffer<std::int32_t>(nullptr, array, direct);  // after a failure it does nothing
  }
  std::int32_t count;
  bool direct;
  std::int32_t* elements;
  EXPECT_EQ(SafeArrayToBuffer<std::int32_t>(empty.get(), VT_I4, nullptr, &elements, &count, &direct), 22);
}

}  // namespace
}  // namespace jk
