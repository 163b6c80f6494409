// Creating, assigning, describing and renaming nodes: the checks on type, size, count and data.
#include <cstdint>
#include <cstring>

#include "tests/jksd7/test_client.h"

namespace jksd7test {
namespace {

class NodeOps : public LibraryTest {};

struct ValueCase {
  const char* name;
  std::int32_t type, size, count;
  bool withData;
  std::int32_t code;  // 0: accepted
  const char* text;
};

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kInval = jk::JK_EINVAL;

const ValueCase kValueCases[] = {
    {"empty", jk::NT_EMPTY, 0, 0, false, kOk, nullptr},
    {"empty with size", jk::NT_EMPTY, 4, 0, false, kInval, "jksd7: bad size for the node type"},
    {"empty with count", jk::NT_EMPTY, 0, 1, false, kInval, "jksd7: bad count for the node type"},
    {"list", jk::NT_LIST, 0, 0, false, kOk, nullptr},
    {"list with count", jk::NT_LIST, 0, 3, true, kInval, "jksd7: bad count for the node type"},
    {"int 1", jk::NT_INT, 1, 1, true, kOk, nullptr},
    {"int 2", jk::NT_INT, 2, 1, true, kOk, nullptr},
    {"int 4", jk::NT_INT, 4, 1, true, kOk, nullptr},
    {"int 8", jk::NT_INT, 8, 1, true, kOk, nullptr},
    {"int 3", jk::NT_INT, 3, 1, true, kInval, "jksd7: bad size for the node type"},
    {"int 16", jk::NT_INT, 16, 1, true, kInval, "jksd7: bad size for the node type"},
    {"int count 2", jk::NT_INT, 4, 2, true, kInval, "jksd7: bad count for the node type"},
    {"int count 0", jk::NT_INT, 4, 0, true, kInval, "jksd7: bad count for the node type"},
    {"int null data", jk::NT_INT, 4, 1, false, kInval, "jksd7: null data"},
    {"uint 8", jk::NT_UINT, 8, 1, true, kOk, nullptr},
    {"uint 0", jk::NT_UINT, 0, 1, true, kInval, "jksd7: bad size for the node type"},
    {"real 4", jk::NT_REAL, 4, 1, true, kOk, nullptr},
    {"real 8", jk::NT_REAL, 8, 1, true, kOk, nullptr},
    {"real 2", jk::NT_REAL, 2, 1, true, kInval, "jksd7: bad size for the node type"},
    {"time 8", jk::NT_TIME, 8, 1, true, kOk, nullptr},
    {"time 4", jk::NT_TIME, 4, 1, true, kInval, "jksd7: bad size for the node type"},
    {"int array", jk::NT_INT_ARRAY, 2, 3, true, kOk, nullptr},
    {"int array empty", jk::NT_INT_ARRAY, 4, 0, false, kOk, nullptr},
    {"real array empty with data", jk::NT_REAL_ARRAY, 8, 0, true, kOk, nullptr},
    {"uint array negative count", jk::NT_UINT_ARRAY, 1, -1, true, kInval,
     "jksd7: bad count for the node type"},
    {"real array size 1", jk::NT_REAL_ARRAY, 1, 2, true, kInval, "jksd7: bad size for the node type"},
    {"time array", jk::NT_TIME_ARRAY, 8, 2, true, kOk, nullptr},
    {"time array size 4", jk::NT_TIME_ARRAY, 4, 2, true, kInval, "jksd7: bad size for the node type"},
    {"array null data", jk::NT_INT_ARRAY, 4, 2, false, kInval, "jksd7: null data"},
    {"huge array", jk::NT_INT_ARRAY, 8, 0x7FFFFFFF, true, jk::JK_ENOMEM,
     "jksd7: the value is larger than 2147483647 bytes"},
    {"bytes", jk::NT_BYTES, 5, 1, true, kOk, nullptr},
    {"bytes empty", jk::NT_BYTES, 0, 1, false, kOk, nullptr},
    {"bytes count 2", jk::NT_BYTES, 5, 2, true, kInval, "jksd7: bad count for the node type"},
    {"bytes negative", jk::NT_BYTES, -1, 1, true, kInval, "jksd7: bad size for the node type"},
    {"string", jk::NT_STRING, 4, 1, true, kOk, nullptr},
    {"string empty null", jk::NT_STRING, 0, 1, false, kOk, nullptr},
    {"string null data", jk::NT_STRING, 4, 1, false, kInval, "jksd7: null data"},
    {"string count 0", jk::NT_STRING, 4, 0, true, kInval, "jksd7: bad count for the node type"},
    {"wstring", jk::NT_WSTRING, 3, 1, true, kOk, nullptr},
    {"wstring empty", jk::NT_WSTRING, 0, 1, false, kOk, nullptr},
    {"wstring negative", jk::NT_WSTRING, -3, 1, true, kInval, "jksd7: bad size for the node type"},
    {"type 5", 5, 8, 1, true, kInval, "jksd7: unknown node type"},
    {"type 64", 64, 8, 1, true, kInval, "jksd7: unknown node type"},
    {"type 69", 69, 8, 1, true, kInval, "jksd7: unknown node type"},
    {"type 132", 132, 8, 1, true, kInval, "jksd7: unknown node type"},
    {"type -1", -1, 0, 0, false, kInval, "jksd7: unknown node type"},
};

// 64 bytes that end in zero: long enough for every accepted case above, and a terminated text.
const char kData[64] = "abc";

TEST_F(NodeOps, CreateChecksTypeSizeCountAndData) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.name);
    jk::NodeRecord r = Record(c.type, c.size, c.count, c.withData ? kData : nullptr, 77);
    r.handle = 0;
    const std::int32_t result = Call(jk::OP_NODE_CREATE, &r);
    if (c.code == kOk) {
      ASSERT_EQ(result, 1) << GetLastError().text;
      Owned node(r.handle);
      jk::NodeRecord info = Info(node.get());
      EXPECT_EQ(info.id, 77);
      EXPECT_EQ(info.type, c.type);
      EXPECT_EQ(info.size, c.size);
      EXPECT_EQ(info.count, c.count);
      EXPECT_EQ(info.children, 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(r.handle, 0u);
      LastError e = GetLastError();
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.text, c.text);
      EXPECT_EQ(jksd7::LiveCount(0), 0);
    }
  }
}

TEST_F(NodeOps, AssignChecksLikeCreateAndLeavesARefusedNodeAlone) {
  Owned node = MakeInt(41, 4, 3);
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.name);
    jk::NodeRecord r = Record(c.type, c.size, c.count, c.withData ? kData : nullptr, 9);
    r.handle = node.get();
    const std::int32_t result = Call(jk::OP_NODE_ASSIGN, &r);
    jk::NodeRecord info = Info(node.get());
    if (c.code == kOk) {
      ASSERT_EQ(result, 1) << GetLastError().text;
      EXPECT_EQ(info.id, 9);
      EXPECT_EQ(info.type, c.type);
      EXPECT_EQ(info.size, c.size);
      // Put the integer back for the next case.
      std::int32_t v = 41;
      jk::NodeRecord back = Record(jk::NT_INT, 4, 1, &v, 3);
      back.handle = node.get();
      ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &back), 1);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(LastCode(), c.code);
      EXPECT_EQ(info.id, 3);
      EXPECT_EQ(info.type, jk::NT_INT);
      std::int32_t v = 0;
      EXPECT_TRUE(ReadAs(node.get(), jk::NT_INT, &v));
      EXPECT_EQ(v, 41);
    }
  }
}

TEST_F(NodeOps, CreateCopiesTheData) {
  std::int16_t values[3] = {1, -2, 3};
  Owned node = Create(jk::NT_INT_ARRAY, 2, 3, values);
  values[1] = 99;
  EXPECT_EQ(ReadText(node.get()), "[1, -2, 3]");
  char text[] = "hello";
  Owned s = MakeText(text);
  text[0] = 'j';
  EXPECT_EQ(ReadText(s.get()), "hello");
}

// Values of up to 8 bytes are kept in the node, longer ones apart: on both sides of that limit, and
// assigned over one another, each reports and reads back exactly what was given.
TEST_F(NodeOps, ValuesOnBothSidesOfTheInlineLimit) {
  struct Case {
    const char* name;
    std::int32_t type, size, count;
    const void* data;
    const char* text;  // the text form
  };
  const std::uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0xff};
  const std::int32_t ints[3] = {-1, 2, -3};
  const double reals[2] = {0.5, -2.25};
  const char16_t wide[] = u"abcde";
  const Case cases[] = {
      {"text of 1 byte", jk::NT_STRING, 1, 1, "", ""},
      {"text of 8 bytes", jk::NT_STRING, 8, 1, "abcdefg", "abcdefg"},
      {"text of 9 bytes", jk::NT_STRING, 9, 1, "abcdefgh", "abcdefgh"},
      {"wide text of 4", jk::NT_WSTRING, 4, 1, wide, "abcd"},
      {"wide text of 5", jk::NT_WSTRING, 5, 1, wide, "abcde"},
      {"8 bytes", jk::NT_BYTES, 8, 1, bytes, "0102030405060708"},
      {"9 bytes", jk::NT_BYTES, 9, 1, bytes, "0102030405060708ff"},
      {"8 one-byte integers", jk::NT_UINT_ARRAY, 1, 8, bytes, "[1, 2, 3, 4, 5, 6, 7, 8]"},
      {"9 one-byte integers", jk::NT_UINT_ARRAY, 1, 9, bytes, "[1, 2, 3, 4, 5, 6, 7, 8, 255]"},
      {"2 four-byte integers", jk::NT_INT_ARRAY, 4, 2, ints, "[-1, 2]"},
      {"3 four-byte integers", jk::NT_INT_ARRAY, 4, 3, ints, "[-1, 2, -3]"},
      {"1 real", jk::NT_REAL_ARRAY, 8, 1, reals, "[0.5]"},
      {"2 reals", jk::NT_REAL_ARRAY, 8, 2, reals, "[0.5, -2.25]"},
  };
  auto expectHolds = [](NodeHandle h, const Case& c) {
    SCOPED_TRACE(c.name);
    const jk::NodeRecord info = Info(h);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.count, c.count);
    EXPECT_EQ(ReadText(h), c.text);
    if (c.type == jk::NT_BYTES) {
      std::uint8_t back[16] = {};
      jk::NodeRecord r = Record(jk::NT_BYTES, 0, 0, back);
      r.handle = h;
      r.capacity = sizeof back;
      ASSERT_EQ(Call(jk::OP_NODE_READ, &r), 1);
      EXPECT_EQ(std::memcmp(back, c.data, static_cast<std::size_t>(c.size)), 0);
    }
  };
  Owned reused = MakeEmpty();
  for (const Case& c : cases) {
    Owned n = Create(c.type, c.size, c.count, c.data);
    ASSERT_TRUE(n) << c.name;
    expectHolds(n.get(), c);
    jk::NodeRecord r = Record(c.type, c.size, c.count, c.data);
    r.handle = reused.get();
    ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1) << c.name;  // over the value of the case before
    expectHolds(reused.get(), c);
  }
}

TEST_F(NodeOps, NarrowTextMustEndWithItsTerminator) {
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_FALSE(Create(jk::NT_STRING, 3, 1, unterminated));
  LastError e = GetLastError();
  EXPECT_EQ(e.code, jk::JK_EINVAL);
  EXPECT_EQ(e.text, "jksd7: narrow text does not end with a zero byte");
}

TEST_F(NodeOps, AssignReplacesValueInPlaceAndKeepsChildren) {
  Owned node = MakeList(5);
  Owned child = MakeInt(1);
  Owned item = MakeInt(2);
  ASSERT_EQ(InsertChild(node.get(), child.get()), 1);
  ASSERT_EQ(InsertItem(node.get(), item.get()), 1);
  const NodeHandle itemHandle = item.get();
  item.Reset();  // only the list holds it now

  const double x = 2.5;
  jk::NodeRecord r = Record(jk::NT_REAL, 8, 1, &x, 6);
  r.handle = node.get();
  ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
  EXPECT_EQ(r.handle, node.get());
  jk::NodeRecord info = Info(node.get());
  EXPECT_EQ(info.id, 6);
  EXPECT_EQ(info.type, jk::NT_REAL);
  EXPECT_EQ(info.count, 1);
  EXPECT_EQ(info.children, 1);
  EXPECT_EQ(ReadText(node.get()), "2.5");
  // The list's item went with the list value.
  jk::NodeRecord gone{};
  gone.handle = itemHandle;
  EXPECT_EQ(Call(jk::OP_NODE_INFO, &gone), 0);
  Owned stillChild = Resolve(node.get(), "X=0");
  EXPECT_EQ(stillChild.get(), child.get());

  // Back to an empty list: no items, the child stays.
  r = Record(jk::NT_LIST, 0, 0, nullptr, 6);
  r.handle = node.get();
  ASSERT_EQ(Call(jk::OP_NODE_ASSIGN, &r), 1);
  info = Info(node.get());
  EXPECT_EQ(info.type, jk::NT_LIST);
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(info.children, 1);
}

TEST_F(NodeOps, InfoReportsItemsAndChildrenAndWritesOnlyItsFields) {
  Owned list = MakeList(12);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(InsertItem(list.get(), MakeInt(i).get()), 1);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(InsertChild(list.get(), MakeEmpty().get()), 1);
  unsigned char block[40];
  std::memset(block, 0xA5, sizeof block);
  const NodeHandle h = list.get();
  std::memcpy(block, &h, sizeof h);
  ASSERT_EQ(Call(jk::OP_NODE_INFO, block), 1);
  jk::NodeRecord r;
  std::memcpy(&r, block, sizeof r);
  EXPECT_EQ(r.handle, h);
  EXPECT_EQ(r.id, 12);
  EXPECT_EQ(r.type, jk::NT_LIST);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.children, 2);
  for (std::size_t i = 28; i < sizeof block; ++i) EXPECT_EQ(block[i], 0xA5) << "byte " << i;
}

TEST_F(NodeOps, InfoOfTextsAndBytes) {
  Owned narrow = MakeText("abc");
  EXPECT_EQ(Info(narrow.get()).size, 4);
  EXPECT_EQ(Info(narrow.get()).count, 1);
  Owned wide = MakeWide(u"abc");
  EXPECT_EQ(Info(wide.get()).size, 3);
  const unsigned char bytes[] = {1, 2, 0xFE};
  Owned b = Create(jk::NT_BYTES, 3, 1, bytes);
  EXPECT_EQ(Info(b.get()).type, jk::NT_BYTES);
  EXPECT_EQ(Info(b.get()).size, 3);
  EXPECT_EQ(Info(b.get()).count, 1);
}

TEST_F(NodeOps, SetIdChangesOnlyTheId) {
  Owned node = MakeInt(-4, 2, 1);
  jk::IdRecord r{node.get(), -123456, 0};
  ASSERT_EQ(Call(jk::OP_NODE_SET_ID, &r), 1);
  jk::NodeRecord info = Info(node.get());
  EXPECT_EQ(info.id, -123456);
  EXPECT_EQ(info.type, jk::NT_INT);
  EXPECT_EQ(info.size, 2);
  EXPECT_EQ(ReadText(node.get()), "-4");
}

TEST_F(NodeOps, ClientVersionIsAccepted) {
  jk::VersionRecord v{jk::kClientVersion};
  EXPECT_EQ(Call(jk::OP_CLIENT_VERSION, &v), 1);
  v.version = 0;
  EXPECT_EQ(Call(jk::OP_CLIENT_VERSION, &v), 1);
  EXPECT_EQ(Call(jk::OP_CLIENT_VERSION, nullptr), 0);
  EXPECT_EQ(LastCode(), jk::JK_EINVAL);
}

}  // namespace
}  // namespace jksd7test
