// Names and marks on a node's entry: the value stays what it was, and reads as it did, whether the
// node is named or not, for every way a value is kept (inline scalars, short inline text, blocks);
// names are exact units of any kind; marks go only where they belong and every put clears them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jksd7/node_name.h"
#include "jksd7/node_value.h"

namespace {

using namespace jksd7;

// A live, unnamed entry, as the table makes one.
struct FreshNode : Node {
  FreshNode() : Node{} {
    flags = kLiveFlag;
    watcher = kNoIndex;
  }
};

void Put(Node& n, std::int32_t type, std::int32_t size, std::int32_t count, const void* data) {
  jk::NodeRecord r{};
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = const_cast<void*>(data);
  NodeValue value;
  ASSERT_EQ(ReadNewValue(r, &value), nullptr);
  value.SwapInto(n);
}

std::vector<std::uint8_t> Bytes(const Node& n) {
  std::uint64_t scalar;
  const std::uint8_t* p = NumericBytes(n, &scalar);
  return p ? std::vector<std::uint8_t>(p, p + ValueByteCount(n)) : std::vector<std::uint8_t>{};
}

struct ValueCase {
  const char* what;
  std::int32_t type, size, count;
  std::vector<std::uint8_t> data;
};

const std::vector<ValueCase>& Values() {
  static const std::vector<ValueCase> cases = {
      {"I8", jk::NT_INT, 8, 1, {1, 2, 3, 4, 5, 6, 7, 0x80}},
      {"I2", jk::NT_INT, 2, 1, {0xFF, 0xFF}},
      {"short text", jk::NT_WSTRING, 3, 1, {'a', 0, 'b', 0, 'c', 0}},
      {"long text", jk::NT_WSTRING, 6, 1, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0}},
      {"bytes", jk::NT_BYTES, 12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"array", jk::NT_REAL_ARRAY, 8, 2, std::vector<std::uint8_t>(16, 0x3F)},
      {"empty", jk::NT_EMPTY, 0, 0, {}},
      {"list", jk::NT_LIST, 0, 0, {}},
  };
  return cases;
}

TEST(NodeName, TheValueReadsTheSameNamedOrNot) {
  const std::u16string names[] = {u"a", u"tags", std::u16string(u"\xD800x\xDFFF\0z", 5),
                                  std::u16string(5000, u'\x00E9')};
  for (const ValueCase& c : Values()) {
    for (const std::u16string& name : names) {
      FreshNode n;
      Put(n, c.type, c.size, c.count, c.data.data());
      const std::vector<std::uint8_t> before = Bytes(n);
      const std::int32_t size = ValueSize(n), count = ValueCount(n);
      EXPECT_TRUE(NameOf(n).empty());
      SetNewNodeName(n, name);
      EXPECT_EQ(NameOf(n), name) << c.what;
      EXPECT_EQ(Bytes(n), before) << c.what;
      EXPECT_EQ(ValueSize(n), size) << c.what;
      EXPECT_EQ(ValueCount(n), count) << c.what;
      EXPECT_EQ(Bytes(n), c.data) << c.what;
      // A rename keeps the value; a put keeps the name.
      SetNewNodeName(n, u"other");
      EXPECT_EQ(NameOf(n), u"other");
      EXPECT_EQ(Bytes(n), before) << c.what;
      const std::int32_t four = 4;
      Put(n, jk::NT_INT, 4, 1, &four);
      EXPECT_EQ(NameOf(n), u"other");
      EXPECT_EQ(LoadScalar(n) & 0xFFFFFFFFu, 4u);
      Put(n, c.type, c.size, c.count, c.data.data());
      EXPECT_EQ(Bytes(n), before) << c.what;
      // An empty name unnames the node, and the value comes back into the entry.
      SetNewNodeName(n, u"");
      EXPECT_FALSE(IsNamed(n));
      EXPECT_EQ(Bytes(n), before) << c.what;
      SetNewNodeName(n, name);
      FreeValue(n);  // the sanitizer finds what this would leave behind
    }
  }
}

TEST(NodeName, AScalarWordIsStoredBesideTheName) {
  FreshNode n;
  const std::int64_t v = 7;
  Put(n, jk::NT_INT, 8, 1, &v);
  SetNewNodeName(n, u"n");
  StoreScalar(n, 0x1122334455667788ull);
  EXPECT_EQ(LoadScalar(n), 0x1122334455667788ull);
  SetNewNodeName(n, u"");
  EXPECT_EQ(LoadScalar(n), 0x1122334455667788ull);
  FreeValue(n);
}

TEST(NodeMarks, GoOnlyWhereTheyBelongAndEveryPutClearsThem) {
  struct Case {
    std::int32_t type, size;
    std::uint8_t kept;  // of kBooleanMark | kObjectMark asked
  };
  const Case cases[] = {
      {jk::NT_INT, 2, kBooleanMark}, {jk::NT_INT, 4, 0},   {jk::NT_UINT, 2, 0}, {jk::NT_INT, 1, 0},
      {jk::NT_LIST, 0, kObjectMark}, {jk::NT_EMPTY, 0, 0},
  };
  for (const Case& c : cases) {
    for (bool named : {false, true}) {
      FreshNode n;
      const std::uint64_t zero = 0;
      Put(n, c.type, c.size, c.size ? 1 : 0, c.size ? &zero : nullptr);
      if (named) SetNewNodeName(n, u"m");
      SetMarks(n, kBooleanMark | kObjectMark);
      EXPECT_EQ(MarksOf(n), c.kept) << c.type << "/" << c.size;
      EXPECT_EQ(IsBooleanMarked(n), (c.kept & kBooleanMark) != 0);
      EXPECT_EQ(IsObjectMarked(n), (c.kept & kObjectMark) != 0);
      EXPECT_TRUE(IsLive(n));
      EXPECT_EQ(IsNamed(n), named);
      if (c.kept) {
        // A marked scalar is never replaced in place: the put that clears the mark needs the lock.
        NodeValue same;
        jk::NodeRecord r{};
        r.type = c.type;
        r.size = c.size;
        r.count = c.size ? 1 : 0;
        r.data = c.size ? const_cast<std::uint64_t*>(&zero) : nullptr;
        ASSERT_EQ(ReadNewValue(r, &same), nullptr);
        EXPECT_FALSE(same.ReplacesScalarOf(n));
        same.SwapInto(n);
        EXPECT_EQ(MarksOf(n), 0);
        EXPECT_EQ(IsNamed(n), named);
        SetMarks(n, c.kept);
        EXPECT_EQ(MarksOf(n), c.kept);
        SetMarks(n, 0);
        EXPECT_EQ(MarksOf(n), 0);
      }
      FreeValue(n);
    }
  }
}

}  // namespace
