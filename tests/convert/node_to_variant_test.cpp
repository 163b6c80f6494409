// Nodes as VARIANTs: the VARTYPE for every node type and size, arrays read straight into their
// storage, lists, byte buffers and the failure cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/nesting_limit.h"
#include "model/error_texts.h"
#include "convert/node_to_variant.h"
#include "base/packed_time.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/convert/variant_values.h"

namespace jk::test {
namespace {

class NodeToVariantTest : public RecordingTest {
 protected:
  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }

  // The node converted, and the node released again.
  Var Convert(NodeHandle node) {
    Var v;
    EXPECT_EQ(NodeToVariant(node, v.get(), control->Faults()), S_OK);
    ReleaseNode(node);
    return v;
  }

  ControlOwner control;
};

template <typename T>
NodeHandle Scalar(std::int32_t type, T value) {
  return CreateNode(type, sizeof value, 1, &value);
}

template <typename T>
NodeHandle Array(std::int32_t type, std::vector<T> values) {
  return CreateNode(type, sizeof(T), static_cast<std::int32_t>(values.size()), values.data());
}

TEST_F(NodeToVariantTest, Scalars) {
  const struct {
    const char* what;
    NodeHandle node;
    VARTYPE vt;
    std::int64_t bits;  // the value area's first 8 bytes
  } kCases[] = {
      {"int 1", Scalar<std::int8_t>(NT_INT, -5), VT_I1, static_cast<std::uint8_t>(-5)},
      {"int 2", Scalar<std::int16_t>(NT_INT, -300), VT_I2, static_cast<std::uint16_t>(-300)},
      {"int 4", Scalar<std::int32_t>(NT_INT, -70000), VT_I4, static_cast<std::uint32_t>(-70000)},
      {"int 8", Scalar<std::int64_t>(NT_INT, -(1ll << 40)), VT_I8, -(1ll << 40)},
      {"uint 1", Scalar<std::uint8_t>(NT_UINT, 200), VT_UI1, 200},
      {"uint 2", Scalar<std::uint16_t>(NT_UINT, 60000), VT_UI2, 60000},
      {"uint 4", Scalar<std::uint32_t>(NT_UINT, 4000000000u), VT_UI4, 4000000000ll},
      {"uint 8", Scalar<std::uint64_t>(NT_UINT, 1ull << 63), VT_UI8, static_cast<std::int64_t>(1ull << 63)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Var v = Convert(c.node);
    EXPECT_EQ(v.vt(), c.vt);
    std::int64_t bits = 0;
    std::memcpy(&bits, &V_UI1(v.get()), 8);
    EXPECT_EQ(bits, c.bits);
  }

  Var empty = Convert(CreateNode(NT_EMPTY, 0, 0, nullptr));
  EXPECT_EQ(empty.vt(), VT_NULL);
  Var r4 = Convert(Scalar<float>(NT_REAL, 1.5f));
  EXPECT_EQ(r4.vt(), VT_R4);
  EXPECT_EQ(V_R4(r4.get()), 1.5f);
  Var r8 = Convert(Scalar<double>(NT_REAL, 0.1));
  EXPECT_EQ(r8.vt(), VT_R8);
  EXPECT_EQ(V_R8(r8.get()), 0.1);
  Var date = Convert(Scalar<PackedTime>(NT_TIME, PackTime(41026.5)));
  EXPECT_EQ(date.vt(), VT_DATE);
  EXPECT_EQ(V_DATE(date.get()), 41026.5);
  Var narrow = Convert(CreateNode(NT_STRING, 4, 1, "abc"));
  EXPECT_EQ(Text(narrow.ref()), L"abc");
  const char16_t wide[] = u"x\u00e9\u0100";  // the last one has no place in code page 1252
  Var widened = Convert(CreateNode(NT_WSTRING, 3, 1, wide));
  ASSERT_EQ(widened.vt(), VT_BSTR);
  EXPECT_EQ(Text(widened.ref()).substr(0, 2), L"x\u00e9");
  EXPECT_NE(Text(widened.ref()), L"x\u00e9\u0100");
}

// The bytes of {1, -2, 3} as elements of T (-2 wraps for the unsigned types).
template <typename T>
std::vector<std::uint8_t> RawOf() {
  const T values[] = {static_cast<T>(1), static_cast<T>(-2), static_cast<T>(3)};
  std::vector<std::uint8_t> raw(sizeof values);
  std::memcpy(raw.data(), values, sizeof values);
  return raw;
}

TEST_F(NodeToVariantTest, NumericArraysAreReadOnceStraightIntoTheirStorage) {
  const struct {
    const char* what;
    std::int32_t type;
    std::int32_t width;
    VARTYPE element;
    std::vector<std::uint8_t> raw;
  } kCases[] = {
      {"int 1", NT_INT_ARRAY, 1, VT_I1, RawOf<std::int8_t>()},
      {"int 2", NT_INT_ARRAY, 2, VT_I2, RawOf<std::int16_t>()},
      {"int 4", NT_INT_ARRAY, 4, VT_I4, RawOf<std::int32_t>()},
      {"int 8", NT_INT_ARRAY, 8, VT_I8, RawOf<std::int64_t>()},
      {"uint 1", NT_UINT_ARRAY, 1, VT_UI1, RawOf<std::uint8_t>()},
      {"uint 2", NT_UINT_ARRAY, 2, VT_UI2, RawOf<std::uint16_t>()},
      {"uint 4", NT_UINT_ARRAY, 4, VT_UI4, RawOf<std::uint32_t>()},
      {"uint 8", NT_UINT_ARRAY, 8, VT_UI8, RawOf<std::uint64_t>()},
      {"real 4", NT_REAL_ARRAY, 4, VT_R4, RawOf<float>()},
      {"real 8", NT_REAL_ARRAY, 8, VT_R8, RawOf<double>()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    NodeHandle node = CreateNode(c.type, c.width, 3, c.raw.data());
    jkrec_reset();
    Var v = Convert(node);
    ASSERT_EQ(v.vt(), VT_ARRAY | c.element);
    EXPECT_EQ(LowerBound(v.ref()), 0);
    EXPECT_EQ(SafeArrayGetElemsize(V_ARRAY(v.get())), static_cast<UINT>(c.width));
    EXPECT_EQ(Elements<std::uint8_t>(v.ref()).size(), 3u);
    std::vector<std::uint8_t> stored(c.raw.size());
    std::memcpy(stored.data(), V_ARRAY(v.get())->pvData, stored.size());
    EXPECT_EQ(stored, c.raw);
    int reads = 0;
    for (const JkRecordedCall& call : RecordedCalls()) {
      if (call.opcode != OP_NODE_READ) continue;
      ++reads;
      NodeRecord r = Before<NodeRecord>(call);
      EXPECT_EQ(r.data, V_ARRAY(v.get())->pvData);
      EXPECT_EQ(r.capacity, 3 * c.width);
      EXPECT_EQ(r.count, 3);
    }
    EXPECT_EQ(reads, 1);
  }
}

TEST_F(NodeToVariantTest, TimeArraysBecomeDateArraysReadAsReals) {
  std::vector<PackedTime> times = {PackTime(41026.5), PackTime(-1.25), PackTime(36526.0)};
  NodeHandle node = Array<PackedTime>(NT_TIME_ARRAY, times);
  jkrec_reset();
  Var v = Convert(node);
  ASSERT_EQ(v.vt(), VT_ARRAY | VT_DATE);
  EXPECT_EQ(Elements<double>(v.ref()), (std::vector<double>{41026.5, -1.25, 36526.0}));
  NodeRecord read = Before<NodeRecord>(RecordedCalls().at(1));
  EXPECT_EQ(read.type, NT_REAL_ARRAY);
  EXPECT_EQ(read.size, 8);
}

TEST_F(NodeToVariantTest, ByteBuffersBecomeByteArrays) {
  const unsigned char bytes[] = {0, 1, 0xFE, 0xFF};
  Var v = Convert(CreateNode(NT_BYTES, 4, 1, bytes));
  ASSERT_EQ(v.vt(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(Elements<std::uint8_t>(v.ref()), (std::vector<std::uint8_t>{0, 1, 0xFE, 0xFF}));
}

TEST_F(NodeToVariantTest, ListsNest) {
  NodeHandle inner = CreateNode(NT_LIST, 0, 0, nullptr);
  AppendItem(inner, Scalar<std::int32_t>(NT_INT, 2));
  AppendItem(inner, CreateNode(NT_STRING, 2, 1, "b"));
  NodeHandle outer = CreateNode(NT_LIST, 0, 0, nullptr);
  AppendItem(outer, Scalar<double>(NT_REAL, 1.5));
  AppendItem(outer, inner);
  AppendItem(outer, CreateNode(NT_LIST, 0, 0, nullptr));
  Var v = Convert(outer);
  ASSERT_EQ(v.vt(), VT_ARRAY | VT_VARIANT);
  SAFEARRAY* sa = V_ARRAY(v.get());
  auto* items = static_cast<VARIANT*>(sa->pvData);
  ASSERT_EQ(sa->rgsabound[0].cElements, 3u);
  EXPECT_EQ(V_VT(&items[0]), VT_R8);
  ASSERT_EQ(V_VT(&items[1]), VT_ARRAY | VT_VARIANT);
  auto* nested = static_cast<VARIANT*>(V_ARRAY(&items[1])->pvData);
  EXPECT_EQ(V_VT(&nested[0]), VT_I4);
  EXPECT_EQ(V_I4(&nested[0]), 2);
  EXPECT_EQ(Text(nested[1]), L"b");
  ASSERT_EQ(V_VT(&items[2]), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(V_ARRAY(&items[2])->rgsabound[0].cElements, 0u);
}

// Items are fetched a run of at most 16 at a time; a run that cannot be fetched leaves its elements
// Empty and records nothing, and every reference a run took is given back.
TEST_F(NodeToVariantTest, ItemsThatCannotBeFetchedStayEmpty) {
  constexpr std::int32_t kItems = 40;
  NodeHandle list = CreateNode(NT_LIST, 0, 0, nullptr);
  for (std::int32_t i = 0; i < kItems; ++i) AppendItem(list, Scalar<std::int32_t>(NT_INT, i));
  jkrec_reset();
  jkrec_fail(OP_ITEMS_GET, 2, 34, "jksd7: injected");
  control->SetLocalError("earlier");
  Var v = Convert(list);
  auto* items = static_cast<VARIANT*>(V_ARRAY(v.get())->pvData);
  for (std::int32_t i = 0; i < kItems; ++i) {
    if (i >= 16 && i < 32) {
      EXPECT_EQ(V_VT(&items[i]), VT_EMPTY) << i;
    } else {
      EXPECT_EQ(V_VT(&items[i]), VT_I4) << i;
      EXPECT_EQ(V_I4(&items[i]), i);
    }
  }
  EXPECT_STREQ(control->ErrorText(), "earlier");  // a failed fetch records nothing
  const std::vector<RunCall> runs = ListFetches();
  ASSERT_EQ(runs.size(), 5u);  // got, given back, refused, got, given back
  EXPECT_EQ(runs[0].opcode, OP_ITEMS_GET);
  EXPECT_EQ(runs[0].handles.size(), 16u);
  EXPECT_EQ(runs[1], (RunCall{OP_NODES_RELEASE, 0, runs[0].handles}));
  EXPECT_EQ(runs[2], (RunCall{OP_ITEMS_GET, list, {}}));
  EXPECT_EQ(runs[3].handles.size(), 8u);
  EXPECT_EQ(runs[4], (RunCall{OP_NODES_RELEASE, 0, runs[3].handles}));
}

// The value of a scalar VARIANT in its own width, zero for others.
std::uint64_t ScalarBits(const VARIANT& v) {
  std::size_t width = 0;
  switch (V_VT(&v)) {
    case VT_I1:
    case VT_UI1:
      width = 1;
      break;
    case VT_I2:
    case VT_UI2:
      width = 2;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
      width = 4;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
      width = 8;
      break;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &V_UI1(&v), width);
  return bits;
}

// What a run tells of its items stands in for asking each: every kind of node converts inside a
// list exactly as it does on its own.
TEST_F(NodeToVariantTest, ItemsConvertAsTheyDoAlone) {
  const double date = 45000.25;
  const PackedTime packed = PackTime(date);
  const char16_t shortWide[] = u"ab";
  const char16_t zeroInside[] = {u'a', 0, u'b'};
  const char16_t notAscii[] = u"\u00e9\u4e2d";
  const char16_t longWide[] = u"longer than eight bytes";
  const std::uint8_t bytes[] = {1, 2, 3};
  auto Nodes = [&] {
    NodeHandle nested = CreateNode(NT_LIST, 0, 0, nullptr);
    AppendItem(nested, Scalar<std::int32_t>(NT_INT, 9));
    return std::vector<NodeHandle>{
        Scalar<std::int8_t>(NT_INT, -5),
        Scalar<std::int16_t>(NT_INT, -300),
        Scalar<std::int32_t>(NT_INT, -70000),
        Scalar<std::int64_t>(NT_INT, -(1ll << 40)),
        Scalar<std::uint8_t>(NT_UINT, 200),
        Scalar<std::uint16_t>(NT_UINT, 60000),
        Scalar<std::uint32_t>(NT_UINT, 4000000000u),
        Scalar<std::uint64_t>(NT_UINT, 1ull << 63),
        Scalar<float>(NT_REAL, 1.5f),
        Scalar<double>(NT_REAL, -2.25),
        CreateNode(NT_TIME, sizeof packed, 1, &packed),
        CreateNode(NT_WSTRING, 2, 1, shortWide),
        CreateNode(NT_WSTRING, 3, 1, zeroInside),
        CreateNode(NT_WSTRING, 2, 1, notAscii),
        CreateNode(NT_WSTRING, 23, 1, longWide),
        CreateNode(NT_STRING, 4, 1, "abc"),
        CreateNode(NT_BYTES, 3, 1, bytes),
        Array<std::int16_t>(NT_INT_ARRAY, {1, 2}),
        Array<double>(NT_REAL_ARRAY, {0.5}),
        CreateNode(NT_EMPTY, 0, 0, nullptr),
        nested,
    };
  };
  const std::vector<NodeHandle> inList = Nodes();
  NodeHandle list = CreateNode(NT_LIST, 0, 0, nullptr);
  for (NodeHandle item : inList) AppendItem(list, item);
  Var converted = Convert(list);
  ASSERT_EQ(converted.vt(), VT_ARRAY | VT_VARIANT);
  auto* items = static_cast<VARIANT*>(V_ARRAY(converted.get())->pvData);
  const std::vector<NodeHandle> alone = Nodes();
  ASSERT_EQ(V_ARRAY(converted.get())->rgsabound[0].cElements, alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    SCOPED_TRACE(i);
    Var single = Convert(alone[i]);
    EXPECT_EQ(V_VT(&items[i]), single.vt());
    EXPECT_EQ(ScalarBits(items[i]), ScalarBits(*single.get()));
    if (single.vt() == VT_BSTR) {
      EXPECT_EQ(std::wstring(V_BSTR(&items[i]), SysStringLen(V_BSTR(&items[i]))),
                std::wstring(V_BSTR(single.get()), SysStringLen(V_BSTR(single.get()))));
    }
    if (single.vt() & VT_ARRAY) {
      SAFEARRAY* a = V_ARRAY(&items[i]);
      SAFEARRAY* b = V_ARRAY(single.get());
      ASSERT_EQ(a->rgsabound[0].cElements, b->rgsabound[0].cElements);
      if ((single.vt() & VT_TYPEMASK) != VT_VARIANT) {
        EXPECT_EQ(std::memcmp(a->pvData, b->pvData, a->rgsabound[0].cElements * a->cbElements), 0);
      }
    }
  }
  EXPECT_EQ(std::wstring(V_BSTR(&items[11])), L"ab");
  EXPECT_EQ(std::wstring(V_BSTR(&items[12])), L"a");        // text ends at its first zero
  EXPECT_EQ(std::wstring(V_BSTR(&items[13])), L"\u00e9?");  // through the code page
  EXPECT_EQ(V_DATE(&items[10]), date);
}

TEST_F(NodeToVariantTest, NothingToConvert) {
  Var none;
  EXPECT_EQ(NodeToVariant(0, none.get(), control->Faults()), S_OK);
  EXPECT_EQ(none.vt(), VT_EMPTY);
  NodeHandle node = Scalar<std::int32_t>(NT_INT, 1);
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  Var failed = Convert(node);
  EXPECT_EQ(failed.vt(), VT_EMPTY);
  EXPECT_EQ(control->GetErrorCode(), 0);
}

TEST_F(NodeToVariantTest, FailedScalarReadKeepsTheTypeAndRecords) {
  NodeHandle node = Scalar<std::int16_t>(NT_INT, 5);
  jkrec_fail(OP_NODE_READ, 1, 34, "jksd7: injected");
  Var v = Convert(node);
  EXPECT_EQ(v.vt(), VT_I2);
  EXPECT_EQ(V_I2(v.get()), 0);
  EXPECT_EQ(control->GetErrorCode(), 34);
}

// levels lists, each the only item of the one above; the innermost holds the integer 7.
NodeHandle ListChain(int levels) {
  NodeHandle chain = CreateNode(NT_LIST, 0, 0, nullptr);
  AppendItem(chain, Scalar<std::int32_t>(NT_INT, 7));
  for (int i = 1; i < levels; ++i) {
    NodeHandle outer = CreateNode(NT_LIST, 0, 0, nullptr);
    AppendItem(outer, chain);
    chain = outer;
  }
  return chain;
}

// Lists nest to the limit. A value nested deeper is refused whole, with the nesting error, rather
// than exhausting the stack or being handed out in part.
TEST_F(NodeToVariantTest, ListsNestToTheLimitAndDeeperOnesAreRefusedWhole) {
  control->SetLocalError("earlier");
  Var whole = Convert(ListChain(kMaxNesting));
  int depth = 0;
  const VARIANT* level = whole.get();
  while (V_VT(level) == (VT_ARRAY | VT_VARIANT) && V_ARRAY(level)->rgsabound[0].cElements == 1) {
    level = static_cast<const VARIANT*>(V_ARRAY(level)->pvData);
    ++depth;
  }
  EXPECT_EQ(depth, kMaxNesting);
  ASSERT_EQ(V_VT(level), VT_I4);
  EXPECT_EQ(V_I4(level), 7);
  EXPECT_STREQ(control->ErrorText(), "earlier");

  for (int levels : {kMaxNesting + 1, 10000}) {
    SCOPED_TRACE(levels);
    control->SetLocalError("earlier");
    Var refused = Convert(ListChain(levels));
    EXPECT_EQ(refused.vt(), VT_EMPTY);
    EXPECT_EQ(control->GetErrorCode(), 22);
    EXPECT_STREQ(control->ErrorText(), kNestingTooDeep);
  }
}

// The getters: the root one level too deep is refused, while the reference one level down is whole.
TEST_F(NodeToVariantTest, VariantAndRefVariantGetsRefuseTooDeepValuesWhole) {
  control->ReplaceRoot(NodeRef(ListChain(kMaxNesting + 1)));
  Var root;
  EXPECT_EQ(control->GetVariant(root.get()), S_OK);
  EXPECT_EQ(root.vt(), VT_EMPTY);
  EXPECT_STREQ(control->ErrorText(), kNestingTooDeep);
  EXPECT_EQ(control->ref.GetVariant(root.get()), S_OK) << "the reference is at the root";
  EXPECT_EQ(root.vt(), VT_EMPTY);

  ASSERT_TRUE(control->ref.SetRefPath("X=0"));
  control->SetLocalError("earlier");
  Var inner;
  EXPECT_EQ(control->ref.GetVariant(inner.get()), S_OK);
  EXPECT_EQ(inner.vt(), VT_ARRAY | VT_VARIANT);
  EXPECT_STREQ(control->ErrorText(), "earlier");
}

}  // namespace
}  // namespace jk::test
