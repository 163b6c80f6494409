// VARIANTs as nodes: what Variant, RefVariant, SetArray and SetRefArray ask the library for.
#include <gtest/gtest.h>

#include <algorithm>

#include "convert/nesting_limit.h"
#include "model/error_texts.h"
#include "base/packed_time.h"
#include "core/core_client.h"
#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"
#include "tests/convert/variant_values.h"

namespace jk::test {
namespace {

class VariantToNodeTest : public RecordingTest {
 protected:
  void TearDown() override {
    control.Destroy();
    RecordingTest::TearDown();
  }

  // The record of the first call with this opcode since the last reset.
  static NodeRecord First(std::uint32_t opcode) {
    for (const JkRecordedCall& c : RecordedCalls())
      if (c.opcode == opcode) return Before<NodeRecord>(c);
    ADD_FAILURE() << "no call of opcode " << std::hex << opcode;
    return NodeRecord{};
  }

  ControlOwner control;
};

struct ScalarCase {
  const char* what;
  Var value;
  std::int32_t type;
  std::int32_t size;
  bool takesId;
  std::int64_t stored;  // the first 8 bytes handed to the library (0 when there is no data)
};

std::vector<ScalarCase> ScalarCases() {
  std::vector<ScalarCase> cases;
  auto add = [&](const char* what, Var v, std::int32_t type, std::int32_t size, bool takesId,
                 std::int64_t stored) {
    cases.push_back({what, std::move(v), type, size, takesId, stored});
  };
  add("Empty", Var(), NT_EMPTY, 0, false, 0);
  add("Null", MakeScalar<std::int64_t>(VT_NULL, 0), NT_EMPTY, 0, false, 0);
  add("I1", MakeScalar<std::int8_t>(VT_I1, -3), NT_INT, 1, true, static_cast<std::uint8_t>(-3));
  add("I2", MakeScalar<std::int16_t>(VT_I2, -300), NT_INT, 2, true, static_cast<std::uint16_t>(-300));
  add("Boolean", MakeScalar<VARIANT_BOOL>(VT_BOOL, VARIANT_TRUE), NT_INT, 2, true, 0xFFFF);
  add("I4", MakeI4(-70000), NT_INT, 4, true, static_cast<std::uint32_t>(-70000));
  add("INT", MakeScalar<INT>(VT_INT, 12), NT_INT, 4, true, 12);
  add("ERROR", MakeScalar<SCODE>(VT_ERROR, 0x80020004), NT_INT, 4, true, 0x80020004);
  add("I8", MakeScalar<std::int64_t>(VT_I8, 1ll << 40), NT_INT, 8, true, 1ll << 40);
  add("Currency 1.5", MakeScalar<std::int64_t>(VT_CY, 15000), NT_INT, 8, true, 15000);
  add("UI1", MakeScalar<std::uint8_t>(VT_UI1, 200), NT_UINT, 1, true, 200);
  add("UI2", MakeScalar<std::uint16_t>(VT_UI2, 60000), NT_UINT, 2, true, 60000);
  add("UI4", MakeScalar<std::uint32_t>(VT_UI4, 4000000000u), NT_UINT, 4, true, 4000000000ll);
  add("UINT", MakeScalar<UINT>(VT_UINT, 7), NT_UINT, 4, true, 7);
  add("UI8", MakeScalar<std::uint64_t>(VT_UI8, 5), NT_UINT, 8, true, 5);
  add("R4", MakeScalar<float>(VT_R4, 1.5f), NT_REAL, 4, true, 0x3FC00000);
  add("R8", MakeR8(2.5), NT_REAL, 8, true, 0x4004000000000000ll);
  add("Date", MakeDate(41026.5), NT_TIME, 8, false, static_cast<std::int64_t>(PackTime(41026.5)));
  return cases;
}

TEST_F(VariantToNodeTest, ScalarsAreCreatedAsTheTableSays) {
  control->SetInt(0);
  control->SetId(9);
  for (ScalarCase& c : ScalarCases()) {
    SCOPED_TRACE(c.what);
    jkrec_reset();
    control->SetVariant(c.value.ref());
    NodeRecord create = First(OP_NODE_CREATE);
    EXPECT_EQ(create.type, c.type);
    EXPECT_EQ(create.size, c.size);
    EXPECT_EQ(create.id, c.takesId ? 9 : 0);
    EXPECT_EQ(create.count, c.size ? 1 : 0);
    EXPECT_EQ(create.data == nullptr, c.size == 0);
    EXPECT_EQ(control->GetType(), c.type);
    if (c.size) {
      std::int64_t stored = 0;
      Var back;
      // The value read back as the library holds it.
      ASSERT_TRUE(core::Read(control->RootNode(), {c.type, c.size, 1}, &stored, 8));
      EXPECT_EQ(stored, c.stored);
    }
    control->SetId(9);  // a received node's id would have changed it; keep it for the next row
  }
}

TEST_F(VariantToNodeTest, TextBecomesAWideStringWithIdZero) {
  control->SetInt(0);
  control->SetId(9);
  const struct {
    Var value;
    std::int32_t size;
  } kCases[] = {{MakeText(L"abc"), 3}, {MakeText(L""), 0}, {MakeText(nullptr), 0}};
  for (const auto& c : kCases) {
    jkrec_reset();
    control->SetVariant(c.value.ref());
    NodeRecord create = First(OP_NODE_CREATE);
    EXPECT_EQ(create.type, NT_WSTRING);
    EXPECT_EQ(create.size, c.size);
    EXPECT_EQ(create.id, 0);
    EXPECT_EQ(control->GetType(), NT_WSTRING);
  }
  // Text stops at the first zero character.
  Var embedded;
  V_VT(embedded.get()) = VT_BSTR;
  V_BSTR(embedded.get()) = SysAllocStringLen(L"ab\0cd", 5);
  control->SetVariant(embedded.ref());
  EXPECT_EQ(control->GetSize(), 2);
}

TEST_F(VariantToNodeTest, TypedArraysComeStraightFromTheirStorage) {
  Var bytes = MakeArray<std::uint8_t>(VT_UI1, {1, 2, 3});
  Var ints = MakeArray<std::int32_t>(VT_I4, {10, 20, 30, 40}, 5);
  Var reals = MakeArray<double>(VT_R8, {0.5});
  Var shorts = MakeArray<std::int16_t>(VT_I2, {-1, 2});
  Var floats = MakeArray<float>(VT_R4, {1.5f, 2.5f});
  Var empty = MakeArray<std::int32_t>(VT_I4, {});
  const struct {
    const char* what;
    Var* value;
    std::int32_t type;
    std::int32_t size;
    std::int32_t count;
  } kCases[] = {
      {"bytes", &bytes, NT_UINT_ARRAY, 1, 3}, {"I4 from 5", &ints, NT_INT_ARRAY, 4, 4},
      {"R8", &reals, NT_REAL_ARRAY, 8, 1},    {"I2", &shorts, NT_INT_ARRAY, 2, 2},
      {"R4", &floats, NT_REAL_ARRAY, 4, 2},   {"empty", &empty, NT_INT_ARRAY, 4, 0},
  };
  control->SetId(3);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    jkrec_reset();
    control->SetVariant(c.value->ref());
    NodeRecord create = First(OP_NODE_CREATE);
    EXPECT_EQ(create.type, c.type);
    EXPECT_EQ(create.size, c.size);
    EXPECT_EQ(create.count, c.count);
    if (c.count) {
      EXPECT_EQ(create.data, V_ARRAY(c.value->get())->pvData);  // no copy
    }
    EXPECT_EQ(V_ARRAY(c.value->get())->cLocks, 0u);  // given back after the create
    EXPECT_EQ(control->GetNItems(), c.count);
  }
  // The first element is the one at the lower bound.
  control->SetVariant(ints.ref());
  Var back;
  ASSERT_EQ(control->GetVariant(back.get()), S_OK);
  EXPECT_EQ(Elements<std::int32_t>(back.ref()), (std::vector<std::int32_t>{10, 20, 30, 40}));
}

TEST_F(VariantToNodeTest, DateArraysArePacked) {
  Var dates = MakeArray<double>(VT_DATE, {41026.5, -1.25});
  control->SetVariant(dates.ref());
  EXPECT_EQ(control->GetType(), NT_TIME_ARRAY);
  EXPECT_EQ(control->GetSize(), 8);
  Var back;
  ASSERT_EQ(control->GetVariant(back.get()), S_OK);
  ASSERT_EQ(back.vt(), VT_ARRAY | VT_DATE);
  EXPECT_EQ(Elements<double>(back.ref()), (std::vector<double>{41026.5, -1.25}));
}

TEST_F(VariantToNodeTest, TwoDimensionsGiveTheFirstDimension) {
  SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 0}};
  Var grid;
  V_VT(grid.get()) = VT_ARRAY | VT_I4;
  V_ARRAY(grid.get()) = SafeArrayCreate(VT_I4, 2, bounds);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(V_ARRAY(grid.get()), 1, &lower);
  SafeArrayGetUBound(V_ARRAY(grid.get()), 1, &upper);
  control->SetVariant(grid.ref());
  EXPECT_EQ(control->GetNItems(), upper - lower + 1);
}

TEST_F(VariantToNodeTest, ArraysOfVariantsBecomeLists) {
  control->SetInt(0);
  control->SetId(4);
  std::vector<Var> items;
  items.push_back(MakeI4(1));
  items.push_back(MakeText(L"x"));
  items.push_back(MakeR8(2.5));
  Var list = MakeList(std::move(items));
  jkrec_reset();
  control->SetVariant(list.ref());
  EXPECT_EQ(control->GetType(), NT_LIST);
  EXPECT_EQ(control->GetId(), 4);
  EXPECT_EQ(control->GetNItems(), 3);
  std::vector<std::int32_t> types;
  std::vector<NodeHandle> created;
  for (const JkRecordedCall& c : RecordedCalls()) {
    if (c.opcode != OP_NODE_CREATE) continue;
    types.push_back(Before<NodeRecord>(c).type);
    created.push_back(After<NodeRecord>(c).handle);
  }
  EXPECT_EQ(types, (std::vector<std::int32_t>{NT_LIST, NT_INT, NT_WSTRING, NT_REAL}));
  // The items go into the list in one run, in order, and the run's references are given back in one.
  EXPECT_EQ(ListAppends(),
            (std::vector<RunCall>{{OP_ITEMS_APPEND, created[0], {created[1], created[2], created[3]}},
                                  {OP_NODES_RELEASE, 0, {created[1], created[2], created[3]}}}));
  ASSERT_TRUE(control->ref.SetRefPath("X=1"));
  EXPECT_EQ(control->ref.GetId(), 0);
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"x");
}

TEST_F(VariantToNodeTest, AnUnsupportedElementIsLeftOut) {
  std::vector<Var> items;
  items.push_back(MakeI4(1));
  Var object;
  V_VT(object.get()) = VT_DISPATCH;
  V_DISPATCH(object.get()) = nullptr;
  items.push_back(std::move(object));
  items.push_back(MakeI4(3));
  Var list = MakeList(std::move(items));
  jkrec_reset();
  control->SetVariant(list.ref());
  EXPECT_EQ(control->GetType(), NT_LIST);
  EXPECT_EQ(control->GetNItems(), 2);
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_STREQ(control->ErrorText(), "unsupported variant type");
  std::vector<NodeHandle> created;
  for (const JkRecordedCall& c : RecordedCalls())
    if (c.opcode == OP_NODE_CREATE) created.push_back(After<NodeRecord>(c).handle);
  ASSERT_EQ(created.size(), 3u);  // the list, 1 and 3
  EXPECT_EQ(ListAppends()[0], (RunCall{OP_ITEMS_APPEND, created[0], {created[1], created[2]}}));
  ASSERT_TRUE(control->ref.SetRefPath("X=1"));
  EXPECT_EQ(control->ref.GetInt(), 3);
}

// Lists longer than a run: every element keeps its place among those that make a node, across the
// runs' boundaries, in both directions.
TEST_F(VariantToNodeTest, LongListsKeepTheirOrderAcrossRuns) {
  constexpr int kElements = 40;
  std::vector<Var> items;
  std::vector<std::wstring> kept;
  for (int i = 0; i < kElements; ++i) {
    if (i % 7 == 3) {
      Var object;  // left out
      V_VT(object.get()) = VT_DISPATCH;
      V_DISPATCH(object.get()) = nullptr;
      items.push_back(std::move(object));
    } else if (i % 2) {
      items.push_back(MakeText((L"t" + std::to_wstring(i)).c_str()));
      kept.push_back(L"t" + std::to_wstring(i));
    } else {
      items.push_back(MakeI4(i));
      kept.push_back(std::to_wstring(i));
    }
  }
  Var list = MakeList(std::move(items));
  jkrec_reset();
  control->SetVariant(list.ref());
  ASSERT_EQ(control->GetNItems(), static_cast<std::int32_t>(kept.size()));
  for (const RunCall& run : ListAppends()) EXPECT_LE(run.handles.size(), 16u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_TRUE(control->ref.SetRefPath(("X=" + std::to_string(i)).c_str()));
    EXPECT_EQ(TakeBstr(control->ref.GetString()), kept[i]) << i;
  }
  Var back;
  control->GetVariant(back.get());
  ASSERT_EQ(back.vt(), VT_ARRAY | VT_VARIANT);
  ASSERT_EQ(V_ARRAY(back.get())->rgsabound[0].cElements, kept.size());
  auto* elements = static_cast<VARIANT*>(V_ARRAY(back.get())->pvData);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Var text;
    ASSERT_EQ(VariantChangeType(text.get(), &elements[i], 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::wstring(V_BSTR(text.get())), kept[i]) << i;
  }
}

// A list put is whole or nothing: when the library refuses any call made for the items (a create of
// an item or of a nested list's item, a run appended, the replace in place), the put stops there,
// reports the library's error, lets every node made for it go and leaves the target as it was.
TEST_F(VariantToNodeTest, AListPutThatIsRefusedMidwayKeepsNothing) {
  constexpr int kElements = 40;  // three runs of appends; element 5 is a list of two
  std::vector<Var> items;
  for (int i = 0; i < kElements; ++i) {
    if (i == 5) {
      std::vector<Var> inner;
      inner.push_back(MakeI4(-1));
      inner.push_back(MakeText(L"inner"));
      items.push_back(MakeList(std::move(inner)));
    } else {
      items.push_back(MakeI4(i));
    }
  }
  Var list = MakeList(std::move(items));
  struct Case {
    const char* what;
    bool inPlace;  // RefVariant at an item, else Variant
    std::uint32_t opcode;
    std::int32_t nth;
  };
  // Variant makes the list first, RefVariant makes no list of its own: creates count from there.
  const Case cases[] = {
      {"Variant: the first item's create", false, OP_NODE_CREATE, 2},
      {"Variant: the nested list's create", false, OP_NODE_CREATE, 7},
      {"Variant: the nested list's second item", false, OP_NODE_CREATE, 9},
      {"Variant: an item of the second run", false, OP_NODE_CREATE, 30},
      {"Variant: the last item's create", false, OP_NODE_CREATE, kElements + 3},
      {"Variant: the nested list's run", false, OP_ITEMS_APPEND, 1},
      {"Variant: the first run", false, OP_ITEMS_APPEND, 2},
      {"Variant: the last run", false, OP_ITEMS_APPEND, 4},
      {"RefVariant: the first item's create", true, OP_NODE_CREATE, 1},
      {"RefVariant: the nested list's item", true, OP_NODE_CREATE, 8},
      {"RefVariant: the last item's create", true, OP_NODE_CREATE, kElements + 2},
      {"RefVariant: the nested list's run", true, OP_ITEMS_APPEND, 1},
      {"RefVariant: the replace", true, OP_ITEMS_REPLACE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(control->CreateList());
    ASSERT_TRUE(control->AddListItem(-1));
    ASSERT_TRUE(control->AddListItem(-1));
    ASSERT_TRUE(control->ref.SetRefPath("X=1"));
    control->ref.SetDouble(0.5);
    const NodeHandle root = control->RootNode();
    const NodeHandle node = control->ref.RefNode();
    const std::int32_t before = LiveNodes();
    control->SetLocalError("earlier");
    jkrec_reset();
    jkrec_fail(c.opcode, c.nth, 12, "jksd7: injected");
    if (c.inPlace) {
      control->ref.SetVariant(list.ref());
    } else {
      control->SetVariant(list.ref());
    }
    EXPECT_EQ(control->GetErrorCode(), 12);
    EXPECT_STREQ(control->ErrorText(), "jksd7: injected");
    EXPECT_EQ(LiveNodes(), before);
    EXPECT_EQ(control->RootNode(), root);
    EXPECT_EQ(control->GetNItems(), 2);
    EXPECT_EQ(control->ref.RefNode(), node);
    EXPECT_EQ(control->ref.GetType(), NT_REAL);
    EXPECT_DOUBLE_EQ(control->ref.GetDouble(), 0.5);
    // Nothing more is made once a call is refused, and nothing reaches the target in place.
    std::int32_t creates = 0;
    bool refusedSeen = false, madeAfter = false;
    for (const JkRecordedCall& rc : RecordedCalls()) {
      if (rc.opcode == OP_NODE_CREATE) ++creates;
      if (refusedSeen && (rc.opcode == OP_NODE_CREATE || rc.opcode == OP_ITEMS_APPEND)) madeAfter = true;
      if (rc.opcode == c.opcode && rc.result == 0) refusedSeen = true;
      if (rc.opcode == OP_ITEMS_REPLACE) {
        EXPECT_EQ(c.opcode, OP_ITEMS_REPLACE);
      }
    }
    EXPECT_TRUE(refusedSeen);
    EXPECT_FALSE(madeAfter);
    if (c.opcode == OP_NODE_CREATE) {
      EXPECT_EQ(creates, c.nth);
    }
  }
  // With all it asks for, the same put is made whole.
  jkrec_reset();
  control->SetVariant(list.ref());
  EXPECT_EQ(control->GetNItems(), kElements);
  ASSERT_TRUE(control->ref.SetRefPath("X=5/X=1"));
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"inner");
}

TEST_F(VariantToNodeTest, RefusedTypesLeaveTheRoot) {
  control->SetInt(8);
  Var decimal;
  V_VT(decimal.get()) = VT_DECIMAL;
  Var object;
  V_VT(object.get()) = VT_UNKNOWN;
  V_UNKNOWN(object.get()) = nullptr;
  Var longs = MakeArray<std::int64_t>(VT_I8, {1, 2});
  Var texts;
  {
    SAFEARRAYBOUND b{1, 0};
    V_VT(texts.get()) = VT_ARRAY | VT_BSTR;
    V_ARRAY(texts.get()) = SafeArrayCreate(VT_BSTR, 1, &b);
  }
  // By reference, refused types stay refused; so does a VARIANT behind two VT_BYREF|VT_VARIANT.
  Var decimalRef = MakeByRef(decimal);
  Var objectRef = MakeByRef(object);
  Var longsRef = MakeByRef(longs);
  Var textsRef = MakeByRef(texts);
  Var five = MakeI4(5);
  Var fiveRef = MakeVariantRef(five);
  Var fiveRefRef = MakeVariantRef(fiveRef);
  for (Var* v :
       {&decimal, &object, &longs, &texts, &decimalRef, &objectRef, &longsRef, &textsRef, &fiveRefRef}) {
    SCOPED_TRACE(v->vt());
    control->SetLocalError("reset");
    NodeHandle root = control->RootNode();
    control->SetVariant(v->ref());
    EXPECT_EQ(control->RootNode(), root);
    EXPECT_STREQ(control->ErrorText(), "unsupported variant type");
  }
}

// A by-reference value whose pointer is null refers to nothing: refused as unsupported at the top
// and in place, left out as a list item, no buffer for SetArray; nothing is read through it.
TEST_F(VariantToNodeTest, NullReferencesAreRefused) {
  std::vector<Var> nulls;
  const VARTYPE kTypes[] = {VT_I4,     VT_R8, VT_BSTR, VT_DATE, VT_ARRAY | VT_I4, VT_ARRAY | VT_VARIANT,
                            VT_VARIANT};
  for (VARTYPE vt : kTypes) {
    Var v;
    V_VT(v.get()) = VT_BYREF | vt;
    V_BYREF(v.get()) = nullptr;
    nulls.push_back(std::move(v));
  }
  ASSERT_TRUE(control->CreateList());
  ASSERT_TRUE(control->AddListItem(-1));
  ASSERT_TRUE(control->ref.SetRefPath("X=0"));
  control->ref.SetInt(3);
  const NodeHandle root = control->RootNode();
  for (Var& v : nulls) {
    SCOPED_TRACE(v.vt());
    control->SetLocalError("reset");
    control->SetVariant(v.ref());
    EXPECT_EQ(control->RootNode(), root);
    EXPECT_STREQ(control->ErrorText(), "unsupported variant type");

    control->SetLocalError("reset");
    control->ref.SetVariant(v.ref());
    EXPECT_EQ(control->ref.GetInt(), 3);
    EXPECT_STREQ(control->ErrorText(), "unsupported variant type");

    for (const char* kind : {"I4", "U1"}) {
      EXPECT_FALSE(control->SetArray(kind, v.ref()));
      EXPECT_FALSE(control->ref.SetArray(kind, v.ref()));
      EXPECT_STREQ(control->ErrorText(), "Unknown type of the buffer.");
    }
    EXPECT_EQ(control->RootNode(), root);
    EXPECT_EQ(control->ref.GetInt(), 3);
  }
  // As list items: left out, the other elements kept.
  std::vector<Var> items;
  items.push_back(MakeI4(1));
  items.push_back(std::move(nulls[0]));
  items.push_back(MakeI4(2));
  Var list = MakeList(std::move(items));
  control->SetVariant(list.ref());
  EXPECT_EQ(TakeBstr(control->GetString()), L"[1, 2]");
  EXPECT_STREQ(control->ErrorText(), "unsupported variant type");
  // As elements of an array converted for SetArray: an element that does not convert.
  std::vector<Var> numbers;
  numbers.push_back(MakeI4(1));
  numbers.push_back(std::move(nulls[1]));
  Var withNull = MakeList(std::move(numbers));
  EXPECT_FALSE(control->SetArray("I4", withNull.ref()));
  EXPECT_STREQ(control->ErrorText(), "Unknown type of the buffer.");
}

// By-reference typed arrays are used in place, as by value: the create reads the caller's storage.
TEST_F(VariantToNodeTest, ByReferenceArraysComeStraightFromTheirStorage) {
  Var ints = MakeArray<std::int32_t>(VT_I4, {10, 20, 30});
  Var ref = MakeByRef(ints);
  jkrec_reset();
  control->SetVariant(ref.ref());
  NodeRecord create = First(OP_NODE_CREATE);
  EXPECT_EQ(create.type, NT_INT_ARRAY);
  EXPECT_EQ(create.count, 3);
  EXPECT_EQ(create.data, V_ARRAY(ints.get())->pvData);
  EXPECT_EQ(V_ARRAY(ints.get())->cLocks, 0u);
  ASSERT_TRUE(control->SetArray("I4", ref.ref()));
  EXPECT_EQ(TakeBstr(control->GetString()), L"[10, 20, 30]");
  EXPECT_EQ(V_ARRAY(ints.get())->cLocks, 0u);

  // An array of VARIANTs by reference, whose elements are themselves by reference.
  Var seven = MakeI4(7);
  Var text = MakeText(L"8");
  std::vector<Var> items;
  items.push_back(MakeByRef(seven));
  items.push_back(MakeVariantRef(text));
  items.push_back(MakeScalar<std::int16_t>(VT_I2, 9));
  Var list = MakeList(std::move(items));
  Var listRef = MakeByRef(list);
  ASSERT_EQ(listRef.vt(), VT_BYREF | VT_ARRAY | VT_VARIANT);
  control->SetVariant(listRef.ref());
  EXPECT_EQ(control->GetType(), NT_LIST);
  EXPECT_EQ(TakeBstr(control->GetString()), L"[7, 8, 9]");
  ASSERT_TRUE(control->SetArray("U1", listRef.ref()));
  EXPECT_EQ(control->GetType(), NT_UINT_ARRAY);
  EXPECT_EQ(TakeBstr(control->GetString()), L"[7, 8, 9]");
  ASSERT_TRUE(control->ref.SetArray("I4", listRef.ref()));
  EXPECT_EQ(control->GetType(), NT_INT_ARRAY);
  EXPECT_EQ(TakeBstr(control->GetString()), L"[7, 8, 9]");
}

TEST_F(VariantToNodeTest, ByReferenceVariantStandsForItsTarget) {
  Var inner = MakeI4(77);
  Var ref;
  V_VT(ref.get()) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(ref.get()) = inner.get();
  control->SetVariant(ref.ref());
  EXPECT_EQ(control->GetInt(), 77);
  V_VT(ref.get()) = VT_EMPTY;
}

// Nested deeper than the limit: the whole value is refused with an error and the root stays; nothing
// crashes and nothing leaks. The input is built and freed level by level.
TEST_F(VariantToNodeTest, DeeplyNestedInput) {
  constexpr int kDepth = 10000;
  std::vector<SAFEARRAY*> levels;
  SAFEARRAYBOUND one{1, 0};
  for (int i = 0; i < kDepth; ++i) levels.push_back(SafeArrayCreate(VT_VARIANT, 1, &one));
  for (int i = 0; i + 1 < kDepth; ++i) {
    auto* element = static_cast<VARIANT*>(levels[i]->pvData);
    V_VT(element) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(element) = levels[i + 1];
  }
  VARIANT top;
  V_VT(&top) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&top) = levels[0];

  control->SetInt(5);
  control->SetVariant(top);
  EXPECT_EQ(control->GetType(), NT_INT);
  EXPECT_EQ(control->GetInt(), 5);
  EXPECT_STREQ(control->ErrorText(), kNestingTooDeep);
  EXPECT_EQ(LiveNodes(), 1);
  // In place at the reference: the node keeps its value.
  control->ref.SetVariant(top);
  EXPECT_EQ(control->GetInt(), 5);

  // One level less than the limit allows converts whole.
  auto* cut = static_cast<VARIANT*>(levels[kMaxNesting - 1]->pvData);
  VARIANT rest = *cut;
  VariantInit(cut);
  control->SetVariant(top);
  EXPECT_EQ(control->GetType(), NT_LIST);
  std::string path;
  for (int i = 0; i + 1 < kMaxNesting; ++i) path += "X=0/";
  EXPECT_TRUE(control->ref.SetRefPath(path.c_str()));
  EXPECT_EQ(control->ref.GetNItems(), 1);
  *cut = rest;

  for (int i = kDepth - 1; i >= 0; --i) {
    auto* element = static_cast<VARIANT*>(levels[i]->pvData);
    VariantInit(element);  // unlink the next level, freed on its own
    SafeArrayDestroy(levels[i]);
  }
}

struct ArrayCase {
  const char* what;
  const char* type;
  Var value;
  bool ok;
  const char* error;  // the text expected in the error slot after a failure
  std::int32_t nodeType;
  std::int32_t size;
  std::vector<std::int32_t> values;  // read back as 4-byte integers
};

std::vector<ArrayCase> ArrayCases() {
  std::vector<ArrayCase> cases;
  auto texts = [] {
    std::vector<Var> v;
    for (const wchar_t* t : {L"1", L"2", L"3"}) v.push_back(MakeText(t));
    return MakeList(std::move(v));
  };
  auto numbers = [](std::vector<LONG> xs) {
    std::vector<Var> v;
    for (LONG x : xs) v.push_back(MakeI4(x));
    return MakeList(std::move(v));
  };
  cases.push_back({"i4 from texts", "i4", texts(), true, "", NT_INT_ARRAY, 4, {1, 2, 3}});
  cases.push_back({"I4 and more", "I4xyz", numbers({5, -6}), true, "", NT_INT_ARRAY, 4, {5, -6}});
  cases.push_back(
      {"typed I4", "I4", MakeArray<std::int32_t>(VT_I4, {9, 8}), true, "", NT_INT_ARRAY, 4, {9, 8}});
  cases.push_back({"u1", "u1", numbers({1, 255}), true, "", NT_UINT_ARRAY, 1, {1, 255}});
  cases.push_back({"U1 with 300", "U1", numbers({300}), false, "Unknown type of the buffer.", 0, 0, {}});
  cases.push_back(
      {"I4 empty", "I4", MakeArray<std::int32_t>(VT_I4, {}), false, "Unknown type of the buffer.", 0, 0, {}});
  cases.push_back({"I4 from reals",
                   "I4",
                   MakeArray<double>(VT_R8, {1.0}),
                   false,
                   "Unknown type of the buffer.",
                   0,
                   0,
                   {}});
  cases.push_back({"R8", "R8", MakeArray<double>(VT_R8, {1.0}), false, "jksd7: null node handle", 0, 0, {}});
  return cases;
}

// SetArray works in design mode and replaces the root; SetRefArray assigns in place and keeps the id.
TEST_F(VariantToNodeTest, SetArrayAndSetRefArray) {
  for (ArrayCase& c : ArrayCases()) {
    SCOPED_TRACE(c.what);
    for (bool atReference : {false, true}) {
      control->SetInt(1);
      control->ref.SetId(6);
      ControlOwner probe;  // gives the library's last error a known text for the R8 row
      probe->ref.SetInt(0);
      control->SetModifiedFlag(FALSE);
      NodeHandle root = control->RootNode();
      BOOL ok = atReference ? control->ref.SetArray(c.type, c.value.ref())
                            : control->SetArray(c.type, c.value.ref());
      EXPECT_EQ(ok != FALSE, c.ok) << atReference;
      EXPECT_EQ(control->IsModified() != FALSE, c.ok) << atReference;
      if (!c.ok) {
        EXPECT_STREQ(control->ErrorText(), c.error);
        EXPECT_EQ(control->GetType(), NT_INT);
        continue;
      }
      EXPECT_EQ(control->RootNode() == root, atReference);
      EXPECT_EQ(control->ref.GetId(), atReference ? 6 : 0);
      EXPECT_EQ(control->GetType(), c.nodeType);
      EXPECT_EQ(control->GetSize(), c.size);
      Var back;
      ASSERT_EQ(control->GetVariant(back.get()), S_OK);
      std::vector<std::int32_t> values;
      if (c.size == 1) {
        for (std::uint8_t b : Elements<std::uint8_t>(back.ref())) values.push_back(b);
      } else {
        values = Elements<std::int32_t>(back.ref());
      }
      EXPECT_EQ(values, c.values);
      if (V_VT(c.value.get()) == (VT_ARRAY | VT_I4)) {
        EXPECT_EQ(V_ARRAY(c.value.get())->cLocks, 0u);
      }
    }
  }
}

// A refused assignment is answered FALSE with the library's error, and changes nothing: without a
// reference node, and when the library refuses the node's assignment.
TEST_F(VariantToNodeTest, SetRefArrayAnswersFalseWhenTheLibraryRefuses) {
  Var bytes = MakeArray<std::uint8_t>(VT_UI1, {1, 2, 3});
  EXPECT_FALSE(control->ref.SetArray("U1", bytes.ref()));
  EXPECT_FALSE(control->IsModified());
  NodeRecord assign = First(OP_NODE_ASSIGN);
  EXPECT_EQ(assign.handle, 0u);
  EXPECT_EQ(assign.count, 3);
  EXPECT_EQ(control->GetErrorCode(), 22);
  EXPECT_STREQ(control->ErrorText(), "jksd7: null node handle");

  control->SetInt(5);
  control->SetModifiedFlag(FALSE);
  jkrec_reset();
  jkrec_fail(OP_NODE_ASSIGN, 1, 12, "jksd7: injected");
  EXPECT_FALSE(control->ref.SetArray("U1", bytes.ref()));
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_INFO, OP_NODE_ASSIGN, OP_LAST_ERROR}));
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetErrorCode(), 12);
  EXPECT_STREQ(control->ErrorText(), "jksd7: injected");
  EXPECT_EQ(control->GetInt(), 5);
  EXPECT_EQ(V_ARRAY(bytes.get())->cLocks, 0u);
}

struct RefCase {
  const char* what;
  Var value;
  std::int32_t type;  // -1: nothing assigned
  std::int32_t id;    // the id the node has afterwards
  const char* error;  // "" when none is recorded
};

TEST_F(VariantToNodeTest, RefVariantAssignsInPlace) {
  std::vector<RefCase> cases;
  cases.push_back({"integer", MakeI4(5), NT_INT, 7, ""});
  cases.push_back({"text keeps the id", MakeText(L"abc"), NT_WSTRING, 7, ""});
  cases.push_back({"Empty takes id 0", Var(), NT_EMPTY, 0, ""});
  cases.push_back(
      {"Null is refused", MakeScalar<std::int64_t>(VT_NULL, 0), -1, 7, "unsupported variant type"});
  cases.push_back({"a date", MakeDate(36526.0), NT_TIME, 7, ""});
  cases.push_back({"a typed array", MakeArray<std::int16_t>(VT_I2, {1, 2}), NT_INT_ARRAY, 7, ""});
  cases.push_back({"an empty typed array", MakeArray<std::int16_t>(VT_I2, {}), NT_INT_ARRAY, 7, ""});
  cases.push_back({"a date array", MakeArray<double>(VT_DATE, {1.0}), NT_TIME_ARRAY, 7, ""});
  {
    std::vector<Var> items;
    items.push_back(MakeI4(1));
    items.push_back(MakeText(L"a"));
    cases.push_back({"a list", MakeList(std::move(items)), NT_LIST, 7, ""});
  }
  for (RefCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(control->CreateList());
    ASSERT_TRUE(control->AddListItem(-1));
    ASSERT_TRUE(control->ref.SetRefPath("X=0"));
    control->ref.SetId(7);
    control->ref.SetDouble(0.5);
    NodeHandle node = control->ref.RefNode();
    control->SetLocalError("");
    control->SetModifiedFlag(FALSE);
    control->ref.SetVariant(c.value.ref());
    EXPECT_TRUE(control->IsModified());
    EXPECT_EQ(control->ref.RefNode(), node);
    EXPECT_STREQ(control->ErrorText(), c.error);
    EXPECT_EQ(control->ref.GetType(), c.type == -1 ? NT_REAL : c.type);
    EXPECT_EQ(control->ref.GetId(), c.id);
  }
  // The list's items have id 0 and the values.
  ASSERT_TRUE(control->ref.RefMoveDown("X=1"));
  EXPECT_EQ(TakeBstr(control->ref.GetString()), L"a");
  EXPECT_EQ(control->ref.GetId(), 0);
}

// A list put in place is made aside and put in with one call: the node never holds a part of it.
// Nested lists are new nodes of their own, filled before they go in.
TEST_F(VariantToNodeTest, RefVariantOfAListPutsItsItemsInWithOneCall) {
  ASSERT_TRUE(control->CreateList());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(control->AddListItem(-1));
  ASSERT_TRUE(control->ref.SetRefPath("X=1"));
  control->ref.SetId(7);
  ASSERT_TRUE(control->ref.AddChild(-1));  // a child, which stays
  const NodeHandle node = control->ref.RefNode();
  constexpr int kElements = 40;  // more than a run of appends
  std::vector<Var> items;
  for (int i = 0; i < kElements; ++i) {
    if (i == 5) {
      std::vector<Var> inner;
      inner.push_back(MakeI4(-1));
      items.push_back(MakeList(std::move(inner)));
    } else {
      items.push_back(MakeI4(i));
    }
  }
  Var list = MakeList(std::move(items));
  const std::int32_t before = LiveNodes();
  jkrec_reset();
  control->ref.SetVariant(list.ref());
  std::vector<NodeHandle> created;  // the items, and the nested list's item after its list
  for (const JkRecordedCall& c : RecordedCalls()) {
    if (c.opcode == OP_NODE_CREATE) created.push_back(After<NodeRecord>(c).handle);
    EXPECT_FALSE(c.opcode == OP_NODE_ASSIGN || c.opcode == OP_ITEM_INSERT);
  }
  ASSERT_EQ(created.size(), static_cast<std::size_t>(kElements + 1));
  // The nested list is filled by an append, the node by one replace with every item in order.
  const std::vector<RunCall> appends = ListAppends();
  ASSERT_FALSE(appends.empty());
  EXPECT_EQ(appends[0], (RunCall{OP_ITEMS_APPEND, created[5], {created[6]}}));
  for (const RunCall& run : appends) EXPECT_NE(run.list, node);
  // The nested list's run is given back first; then the one replace, and the items' references
  // given back in one call.
  const std::vector<RunCall> replaces = ListReplaces();
  ASSERT_EQ(replaces.size(), 3u);
  EXPECT_EQ(replaces[0], (RunCall{OP_NODES_RELEASE, 0, {created[6]}}));
  // The record shows the first 16: items 0 to 5 (the nested list), then 6 on after its own item.
  std::vector<NodeHandle> first16(created.begin(), created.begin() + 6);
  first16.insert(first16.end(), created.begin() + 7, created.begin() + 17);
  EXPECT_EQ(replaces[1], (RunCall{OP_ITEMS_REPLACE, node, first16}));
  EXPECT_EQ(replaces[2], (RunCall{OP_NODES_RELEASE, 0, first16}));
  std::int32_t replaceId = -1, replaceCount = -1;
  for (const JkRecordedCall& c : RecordedCalls()) {
    if (c.opcode != OP_ITEMS_REPLACE) continue;
    replaceId = Before<ItemsRecord>(c).first;
    replaceCount = Before<ItemsRecord>(c).count;
  }
  EXPECT_EQ(replaceId, 7);
  EXPECT_EQ(replaceCount, kElements);
  EXPECT_EQ(control->ref.RefNode(), node);
  EXPECT_EQ(control->ref.GetType(), NT_LIST);
  EXPECT_EQ(control->ref.GetId(), 7);
  EXPECT_EQ(control->ref.GetNItems(), kElements);
  EXPECT_EQ(control->ref.GetNChildren(), 1);
  EXPECT_EQ(LiveNodes(), before + kElements + 1);
  ASSERT_TRUE(control->ref.RefMoveDown("X=5/X=0"));
  EXPECT_EQ(control->ref.GetInt(), -1);
}

TEST_F(VariantToNodeTest, RefVariantWithAFailingIdQueryAssignsNothing) {
  control->SetInt(1);
  control->SetModifiedFlag(FALSE);
  jkrec_reset();
  jkrec_fail(OP_NODE_INFO, 1, 12, "jksd7: injected");
  Var five = MakeI4(5);
  control->ref.SetVariant(five.ref());
  EXPECT_EQ(RecordedOpcodes(), (std::vector<std::uint32_t>{OP_NODE_INFO, OP_LAST_ERROR}));
  EXPECT_FALSE(control->IsModified());
  EXPECT_EQ(control->GetInt(), 1);
}

// A date goes to its node once: one id query, one assignment of the packed date; a refused one is
// recorded, and the control is marked modified all the same, as for every RefVariant put.
TEST_F(VariantToNodeTest, RefVariantOfADateAsksOnceAndAssignsOnce) {
  control->SetInt(1);
  control->SetId(4);
  Var date = MakeDate(41026.5);
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "assigned");
    control->SetModifiedFlag(FALSE);
    control->SetLocalError("earlier");
    jkrec_reset();
    if (refused) jkrec_fail(OP_NODE_ASSIGN, 1, 12, "jksd7: injected");
    control->ref.SetVariant(date.ref());
    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), refused ? 3u : 2u);
    EXPECT_EQ(calls[0].opcode, OP_NODE_INFO);
    EXPECT_EQ(calls[1].opcode, OP_NODE_ASSIGN);
    const auto assign = Before<NodeRecord>(calls[1]);
    EXPECT_EQ(assign.handle, control->RootNode());
    EXPECT_EQ(assign.id, 4);
    EXPECT_EQ(assign.type, NT_TIME);
    EXPECT_EQ(assign.size, 8);
    EXPECT_EQ(assign.count, 1);
    EXPECT_TRUE(control->IsModified());
    if (refused) {
      EXPECT_EQ(calls[2].opcode, OP_LAST_ERROR);
      EXPECT_EQ(control->ErrorCode(), 12);
      EXPECT_STREQ(control->ErrorText(), "jksd7: injected");
      EXPECT_EQ(control->GetType(), NT_INT);
    } else {
      EXPECT_STREQ(control->ErrorText(), "earlier");
      EXPECT_DOUBLE_EQ(control->GetDate(), 41026.5);
      EXPECT_EQ(control->ref.GetId(), 4);
    }
  }
}

TEST_F(VariantToNodeTest, VariantAtTheRootAgainstRefVariantAtTheRoot) {
  control->SetInt(1);
  control->SetId(3);
  NodeHandle root = control->RootNode();
  Var five = MakeI4(5);
  control->ref.SetVariant(five.ref());
  EXPECT_EQ(control->RootNode(), root);  // in place
  control->SetVariant(five.ref());
  EXPECT_NE(control->RootNode(), root);  // a new node with id nodeId
  EXPECT_EQ(control->ref.GetId(), 3);
}

}  // namespace
}  // namespace jk::test
